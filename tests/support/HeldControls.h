#pragma once

#include "app/state/KeyState.h"

#include <QString>

// Sets the held movement controls from letters: L, U, R, D for the arrows, P for
// pull and X for release; every control not named is let go.
inline void holdControls(const QString& held)
{
    KeyState::isLeft = held.contains(QLatin1Char('L'));
    KeyState::isUp = held.contains(QLatin1Char('U'));
    KeyState::isRight = held.contains(QLatin1Char('R'));
    KeyState::isDown = held.contains(QLatin1Char('D'));
    KeyState::isPull = held.contains(QLatin1Char('P'));
    KeyState::isRelease = held.contains(QLatin1Char('X'));
}
