#pragma once

#include <QByteArray>

// The few pictures the service's web server hands out (the coin icon and the
// avatars), drawn in code as PNG so the pond needs no art files and no GUI library.
class PondImages
{
public:
    static QByteArray coin();
    // Avatar 1..4; anything else gives an empty array.
    static QByteArray avatar(int number);
};
