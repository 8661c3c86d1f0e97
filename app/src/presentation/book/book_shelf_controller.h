#pragma once

#include "data/api/kept_read.h"

#include "data/models/picture_book.h"
#include "presentation/book/book_reader_controller.h"
#include "presentation/shell/page_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace mt {

class AudioPlayerManager;

// The book page: the shelf of graded picture books, each locked until the child has learned as
// many characters as it needs, and the reader a book opens in. The shelf and the statistics
// overview load side by side; a tap on a card fetches the whole book and hands it to the reader.
class BookShelfController : public PageController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // One map per book in server order: id, title, coverUrl, locked, line.
    Q_PROPERTY(QVariantList books READ books NOTIFY changed)
    Q_PROPERTY(int totalLearned READ totalLearned NOTIFY changed)
    // The shelf shown is the one this device kept: the server could not be reached.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString offlineNotice READ offlineNotice CONSTANT)
    // The book whose content is being fetched, empty when none.
    Q_PROPERTY(QString openingBookId READ openingBookId NOTIFY openingChanged)
    Q_PROPERTY(mt::BookReaderController *reader READ reader CONSTANT)

public:
    bool offline() const { return offline_; }
    static QString offlineNotice() { return kKeptAnswersNotice; }
    static inline const QString kLoadFailed = QStringLiteral("绘本加载失败，请检查网络后重试");
    static inline const QString kContentFailed = QStringLiteral("绘本内容加载失败");

    explicit BookShelfController(QObject *parent = nullptr);

    bool loading() const { return loading_; }
    QString error() const { return error_.value_or(QString()); }
    QVariantList books() const;
    const QList<PictureBook> &shelf() const { return books_; }
    int totalLearned() const { return totalLearned_; }
    QString openingBookId() const { return openingBookId_; }
    BookReaderController *reader() const { return reader_; }

    // The voices' player for the reader (the process-wide one unless set).
    void setAudio(AudioPlayerManager *audio) { reader_->setAudio(audio); }

    // Loads the shelf again ("重试").
    void reload() override;
    // A tap on the card of that book.
    Q_INVOKABLE void openBook(const QString &id);
    // What a tap starts, for callers that wait.
    QCoro::Task<void> open(QString id);

signals:
    void changed();
    void openingChanged();
    // A text for the message bar.
    void message(const QString &text);
    // A shelf load has ended, whichever way.
    void loaded();

private:
    // Another account or child: its shelf and its reading go.
    void forgetShown() override;
    void setOpening(const QString &id);
    static QCoro::Task<void> load(QPointer<BookShelfController> self);
    static QCoro::Task<void> runOpen(QPointer<BookShelfController> self, QString id);

    BookReaderController *reader_;
    bool loading_ = true;
    bool offline_ = false;
    std::optional<QString> error_;
    QList<PictureBook> books_;
    int totalLearned_ = 0;
    int openSerial_ = 0;
    QString openingBookId_;
};

} // namespace mt
