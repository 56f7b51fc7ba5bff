#pragma once

#include <QObject>
#include <QVariant>

// One screen of the client. The root enters exactly one state at a time; a state
// builds its controls in enter() and takes them down in exit().
class IState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IState() override = default;

    virtual void enter(const QVariant& data) = 0;
    virtual void exit() = 0;
};
