#pragma once

#include <QJsonObject>

// The records the screens pass on to one another. Empty at start.
class DataState
{
public:
    static inline QJsonObject userdata;  // the sign-in answer
    static inline QJsonObject roddata;   // the rod answer, status fields kept up to date
    static inline QJsonObject placedata; // the last purchase that was not a prolongation

    static void reset()
    {
        userdata = {};
        roddata = {};
        placedata = {};
    }
};
