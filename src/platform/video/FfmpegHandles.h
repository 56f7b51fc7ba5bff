/*
 * Ties FFmpeg's contexts, frames, packets, dictionaries and scalers to unique_ptr, each through a
 * deleter that calls FFmpeg's matching free function. A unique_ptr does not call its deleter for
 * null, so an empty handle frees nothing.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Owning handles for FFmpeg objects, so that every exit path of the reader frees
// what it opened.
struct AVFormatContextDeleter
{
    // Closes the input as well as freeing the context. FFmpeg takes the pointer's address to set
    // it to null, which here changes only this function's copy.
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
struct AVCodecContextDeleter
{
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct AVFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AVPacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AVDictionaryDeleter
{
    void operator()(AVDictionary* dict) const { av_dict_free(&dict); }
};
struct SwsContextDeleter
{
    // Takes the pointer itself, unlike the other free functions here.
    void operator()(SwsContext* ctx) const { sws_freeContext(ctx); }
};

using AVFormatContextUPtr = std::unique_ptr<AVFormatContext, AVFormatContextDeleter>;
using AVCodecContextUPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using AVFrameUPtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using AVPacketUPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using AVDictionaryUPtr = std::unique_ptr<AVDictionary, AVDictionaryDeleter>;
using SwsContextUPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
