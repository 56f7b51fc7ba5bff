/*
 * Sets out what a control may ask of a text label: its size, alignment, font, style and text. It
 * holds no state; an implementer also supplies destroy() and displayObject() from the two bases,
 * so a control can place and release a label without knowing its class.
 */
#pragma once

#include "ui/interfaces/IDestroyable.h"
#include "ui/interfaces/IDisplayable.h"

#include <QString>

// A text label as the kit's controls see it.
class ILabel : public IDestroyable, public IDisplayable
{
public:
    virtual double width() const = 0;
    virtual void setWidth(double w) = 0;
    virtual double height() const = 0;
    virtual void setHeight(double h) = 0;
    virtual QString align() const = 0;
    virtual void setAlign(const QString& align) = 0;
    virtual bool bold() const = 0;
    virtual void setBold(bool on) = 0;
    virtual bool italic() const = 0;
    virtual void setItalic(bool on) = 0;
    virtual bool underline() const = 0;
    virtual void setUnderline(bool on) = 0;
    virtual bool multiline() const = 0;
    virtual void setMultiline(bool on) = 0;
    virtual QString fontFamily() const = 0;
    virtual void setFontFamily(const QString& family) = 0;
    virtual int lineHeight() const = 0;
    virtual void setLineHeight(int leading) = 0;
    virtual int size() const = 0;
    virtual void setSize(int size) = 0;
    virtual quint32 color() const = 0;
    virtual void setColor(quint32 rgb) = 0;
    // Sharpness and the text can be set but not read back through this interface, so a control
    // that needs them later keeps its own copy.
    virtual void setSharpness(double sharpness) = 0;
    virtual void setText(const QString& text) = 0;
    virtual void setHtmlText(const QString& html) = 0;
    virtual double getScaledWidth(double scale) const = 0;
    virtual void clear() = 0;
    virtual void appendText(const QString& text) = 0;
};
