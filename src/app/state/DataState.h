#pragma once

#include <QImage>
#include <QJsonObject>
#include <QUrl>

// The records the screens pass on to one another. Empty at start.
class DataState
{
public:
    static inline QJsonObject userdata;  // the sign-in answer
    static inline QJsonObject roddata;   // the rod answer, status fields kept up to date
    static inline QJsonObject placedata; // the last purchase that was not a prolongation
    // The signed-in user's avatar once loaded, and where from: the place choice
    // and the fishing screen show the same picture, fetched once.
    static inline QUrl avatarUrl;
    static inline QImage avatar;

    static void reset()
    {
        userdata = {};
        roddata = {};
        placedata = {};
        avatarUrl = QUrl();
        avatar = QImage();
    }
};
