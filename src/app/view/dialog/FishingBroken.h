#pragma once

#include "ui/dialog/PopUpContent.h"

class Picture;
class UILabel;

// The notice shown instead of the sign-in form while the service is out of order.
class FishingBroken : public PopUpContent
{
    Q_OBJECT
public:
    FishingBroken();

    void dispose() override;

private:
    Picture* _background = nullptr;
    Picture* _fisherman = nullptr;
    UILabel* _title = nullptr;
    UILabel* _message = nullptr;
};
