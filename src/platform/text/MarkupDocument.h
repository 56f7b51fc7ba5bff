#pragma once

#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

// The document every text box lays its text out in. Text shown as markup may
// come from a peer, so the document fetches nothing it names: no file, no
// network address, no data: address, no resource of the application but our
// own art by its bare name (<img src="coin">). Anything else it asks for is an
// empty picture or an empty style sheet, and a picture that is not our art is
// taken out of the text once the markup is read.
//
// A picture keeps to MAX_PICTURE pixels a side, whatever size the markup asks for.
class MarkupDocument : public QTextDocument
{
    Q_OBJECT
public:
    static constexpr int MAX_PICTURE = 256;

    explicit MarkupDocument(QObject* parent = nullptr);

    // setHtml(), then the pictures that are not our art are taken out and the
    // sizes of the others bounded.
    void setMarkup(const QString& html);

    // The art name a picture address stands for, or "" when it names anything
    // else: only a bare name of the art library (letters, digits, "_").
    static QString artName(const QString& address);
    // The words a markup shows, on one line: tags, entities and pictures
    // read, nothing of them kept but the text, nothing loaded.
    static QString plainText(const QString& markup);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void keepOwnPictures();
};
