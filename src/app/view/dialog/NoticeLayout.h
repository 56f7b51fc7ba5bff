#pragma once

#include <QList>
#include <QPointer>

class DisplayObject;
class Picture;
class UILabel;

// The shared look of the two service notices: a blue box with the fisherman at
// its left and a column of texts beside him.
namespace NoticeLayout {

constexpr double MARGIN = 24;
constexpr double TEXT_GAP = 10;
constexpr double FISHER_HEIGHT = 170;
constexpr int TITLE_SIZE = 30;
constexpr int TEXT_SIZE = 17;
constexpr int TIME_SIZE = 26;

// The box and the fisherman, added to the notice; either may be missing from the art.
void addBackdrop(DisplayObject* notice, QPointer<Picture>& background,
                 QPointer<Picture>& fisherman);
// A centred line of the column; white on the blue box, black for the messages.
UILabel* text(const QString& text, quint32 color, int size, bool bold, DisplayObject* notice);
// The title both notices show ("and_closed").
UILabel* title(DisplayObject* notice);
// A black message of the table's key.
UILabel* message(const QString& key, DisplayObject* notice);
// Sizes the background to the fisherman and the stacked texts, and places them.
void arrange(Picture* background, Picture* fisherman, const QList<UILabel*>& texts);

} // namespace NoticeLayout
