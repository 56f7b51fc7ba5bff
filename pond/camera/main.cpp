// A camera of the pond: draws one rod's scene, as the pond reports it, 25
// times a second and publishes it to the video server through ffmpeg.

#include "CameraSettings.h"
#include "PondCamera.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

int stopPipe[2] = {-1, -1};

// Asked to stop, the camera ends its stream properly rather than cutting it off.
void onStopSignal(int)
{
    const char byte = 0;
    [[maybe_unused]] const auto written = write(stopPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[])
{
    // It draws into pictures only; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pond-camera"));

    CameraSettings settings;
    QString error;
    if (!settings.parse(app.arguments(), &error)) {
        std::fprintf(stderr, "pond-camera: %s\n", qPrintable(error));
        return 2;
    }

    PondCamera camera(settings);
    if (!settings.snapshot.isEmpty()) {
        // The scene comes just after the start, so that what it holds happens
        // and moves for a while, as the stream would show it.
        std::optional<SceneState> scene;
        if (!settings.scene.isEmpty()) {
            scene = SceneState::fromJson(settings.scene.toUtf8());
            if (!scene) {
                std::fprintf(stderr, "pond-camera: the scene is not a scene\n");
                return 2;
            }
        }
        camera.draw(0);
        for (int ms = 40; ms <= settings.snapshotAfterMs + 40; ms += 40) {
            if (ms == 40 && scene)
                camera.setScene(*scene, ms / 1000.0);
            camera.draw(ms / 1000.0);
        }
        if (!camera.picture().save(settings.snapshot, "PNG")) {
            std::fprintf(stderr, "pond-camera: cannot write %s\n", qPrintable(settings.snapshot));
            return 1;
        }
        return 0;
    }
    std::unique_ptr<QSocketNotifier> stop;
    if (pipe(stopPipe) == 0) {
        stop = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(stop.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    camera.start();
    return app.exec();
}
