#pragma once

#include <QString>

// Where and how a PusherClient connects. The address part comes from the
// deployment's settings; the timing part has defaults that suit a phone on a
// mobile network, and tests shorten it.
struct PusherOptions
{
    // The application key: the last part of the connection path "/app/<key>".
    QString key;
    QString host;
    int port = 80;
    // wss:// instead of ws://.
    bool encrypted = false;
    // Sent as the Origin header of the opening handshake.
    QString origin;

    // How long an attempt may take from the TCP connect to the open WebSocket.
    int connectTimeoutMs = 10000;
    // How long, once the WebSocket is open, the server may take to send
    // "pusher:connection_established". A server sends it right after the
    // handshake, in the same flight; one that does not within a few seconds
    // (a lost segment and its retransmission included) carries no pushes, and
    // waiting longer only keeps the client from its next attempt.
    int establishTimeoutMs = 5000;
    // Silence after which the client pings, until the server announces its own
    // activity_timeout.
    int activityTimeoutMs = 120000;
    // A ping that gets no answer within this time means the connection is dead.
    int pongTimeoutMs = 30000;
    // First back-off after a drop; doubled on each failed attempt up to the cap.
    // The cap is short: a service back after a restart must be found within
    // seconds, as every push it sends meanwhile is lost. A refused attempt
    // costs next to nothing.
    int reconnectDelayMs = 1000;
    int maxReconnectDelayMs = 4000;
    // Incoming messages longer than this (in characters) are dropped unread;
    // the connection stays.
    int maxMessageLength = 1024 * 1024;
};
