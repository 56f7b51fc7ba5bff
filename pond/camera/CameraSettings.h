#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <QUrl>

// What one camera is told at start: from the command line, or from an INI file
// given with --config whose keys are the option names (so the admin token need
// not appear in the process list). The command line wins over the file.
struct CameraSettings
{
    QUrl pond;          // the pond's HTTP address, http://127.0.0.1:PORT
    QString adminToken; // the pond's admin token
    int rod = 1;
    QString videoUrl; // the video server's application, rtmp://HOST:PORT/flvplayback
    QString stream;   // empty: the name the pond gives the rod's stream
    QTime clock;      // invalid: the local clock; else the hour the picture starts at
    QString snapshot; // draw one picture into this PNG file and end
    QString scene;    // the snapshot's scene as the pond writes it; empty: the home scene
    int snapshotAfterMs = 1500;
    QString ffmpeg = QStringLiteral("ffmpeg");

    // Fills the settings from the arguments; false with a reason in error
    // when they are not usable.
    bool parse(const QStringList& arguments, QString* error);
};
