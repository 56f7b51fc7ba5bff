#pragma once

#include "platform/art/Picture.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/text/UILabel.h"

#include <QPointer>

// The notice shown instead of the sign-in form while the service is out of order.
class FishingBroken : public PopUpContent
{
    Q_OBJECT
public:
    FishingBroken();

    void dispose() override;

private:
    QPointer<Picture> _background;
    QPointer<Picture> _fisherman;
    QPointer<UILabel> _title;
    QPointer<UILabel> _message;
};
