#pragma once

// Which movement controls are held. Read by the command loop of the fishing screen.
class KeyState
{
public:
    static inline bool isLeft = false;
    static inline bool isUp = false;
    static inline bool isRight = false;
    static inline bool isDown = false;
    static inline bool isRelease = false;
    static inline bool isPull = false;

    static void clear() { isLeft = isUp = isRight = isDown = isRelease = isPull = false; }
};
