#pragma once

#include <QList>

class DisplayObject;
class Picture;
class UILabel;

// The shared look of the two service notices: a blue box with the fisherman at
// its left and a column of texts beside him.
namespace NoticeLayout {

constexpr double MARGIN = 24;
constexpr double TEXT_GAP = 10;
constexpr double FISHER_HEIGHT = 170;

// The box and the fisherman, added to the notice; either may be missing from the art.
void addBackdrop(DisplayObject* notice, Picture** background, Picture** fisherman);
UILabel* makeLabel(const QString& text, quint32 color, int size, bool bold, DisplayObject* parent);
// Sizes the background to the fisherman and the stacked texts, and places them.
void arrange(Picture* background, Picture* fisherman, const QList<UILabel*>& texts);

} // namespace NoticeLayout
