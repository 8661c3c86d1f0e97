#pragma once

#include "core/audio/audio_player_manager.h"
#include "data/local/sync_service.h"
#include "data/models/character.h"
#include "data/models/picture_book.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("app/app_scope.h")

namespace mt {

class AppScope;

// The reader of the book page: one book shown page by page with its picture, its sentences and
// their tappable highlighted characters, optional English lines, the introduction and sentence
// voices, and the completion of a reading, which is recorded through the queue.
//
// One voice at a time: introduction, sentence and character playback refuse to start while a
// voice plays, and every playback is tied to the book, page and playback serial it started with,
// so a completion that arrives after a page turn, a stop or the reader's end changes nothing. A
// sentence whose voice failed stays marked (on every page) until it has played, and a reading can
// only be completed on the last page with no such failure outstanding.
class BookReaderController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader comes with the book shelf")

    // The book and the page shown.
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString bookId READ bookId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The English title when English is shown and there is one; empty otherwise.
    Q_PROPERTY(QString shownTitleEn READ shownTitleEn NOTIFY changed)
    Q_PROPERTY(bool hasEnglish READ hasEnglish NOTIFY changed)
    Q_PROPERTY(bool showEnglish READ showEnglish NOTIFY changed)
    Q_PROPERTY(QString englishToggleLabel READ englishToggleLabel NOTIFY changed)
    Q_PROPERTY(bool hasIntro READ hasIntro NOTIFY changed)
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    Q_PROPERTY(QString pageCounter READ pageCounter NOTIFY changed)
    Q_PROPERTY(QColor pageColor READ pageColor NOTIFY changed)
    // The page's picture address; empty when the page has none.
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY changed)
    // The next page's picture, fetched ahead so the turn shows it at once; empty when none.
    Q_PROPERTY(QString nextPictureUrl READ nextPictureUrl NOTIFY changed)
    // One map per sentence of the page: index, key, text, chars (one per code point),
    // highlightChars, textEn (shown English line or empty), hasAudio, audioUrl.
    Q_PROPERTY(QVariantList sentences READ sentences NOTIFY changed)
    Q_PROPERTY(bool firstPage READ firstPage NOTIFY changed)
    Q_PROPERTY(bool lastPage READ lastPage NOTIFY changed)
    Q_PROPERTY(QString nextLabel READ nextLabel NOTIFY changed)
    Q_PROPERTY(QString hint READ hint CONSTANT)

    // The voices.
    Q_PROPERTY(bool audioBusy READ audioBusy NOTIFY playbackChanged)
    Q_PROPERTY(QString selectedChar READ selectedChar NOTIFY playbackChanged)
    Q_PROPERTY(QString playingSentenceAudio READ playingSentenceAudio NOTIFY playbackChanged)
    Q_PROPERTY(QStringList failedKeys READ failedKeys NOTIFY playbackChanged)
    // Highlighted characters the character service knows: the ones that can be tapped.
    Q_PROPERTY(QStringList tappableChars READ tappableChars NOTIFY highlightsChanged)
    // A finished reading is being recorded.
    Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)

public:
    static inline const QString kSentenceFailed = QStringLiteral("本句播放失败，点播放按钮重试");
    static inline const QString kCharacterWithoutVoice = QStringLiteral("这个字的音频正在生产中");
    static inline const QString kCharacterFailed = QStringLiteral("音频播放失败，请稍后重试");
    static inline const QString kIntroFailed = QStringLiteral("导读播放失败，请稍后重试");
    static inline const QString kIntroMissing = QStringLiteral("导读音频正在准备中");
    static inline const QString kFailuresOutstanding = QStringLiteral("仍有句子播放失败，请重试后完成阅读");
    static inline const QString kNotOnLastPage = QStringLiteral("请先读到绘本最后一页");
    static inline const QString kReadingDone = QStringLiteral("绘本读完啦！");

    explicit BookReaderController(QObject *parent = nullptr);
    // Leaving the screen: every pending completion becomes stale and a voice of the reader stops,
    // without waiting.
    ~BookReaderController() override;

    // The voices' player (the process-wide one unless set).
    void setAudio(AudioPlayerManager *audio) { audio_ = audio; }

    // Shows a fetched book (with pages) on its first page for this account: the voice stopped,
    // the first page's highlighted characters looked up, then the book, with English off and no
    // failures. A later show overtakes one still waiting.
    QCoro::Task<void> show(PictureBook book, AppScope *scope, qint64 userId);

    bool isOpen() const { return book_.has_value(); }
    QString bookId() const { return book_ ? book_->id : QString(); }
    QString title() const { return book_ ? book_->title : QString(); }
    QString shownTitleEn() const;
    bool hasEnglish() const;
    bool showEnglish() const { return showEnglish_; }
    QString englishToggleLabel() const;
    bool hasIntro() const;
    int pageIndex() const { return pageIndex_; }
    int pageCount() const { return book_ ? int(book_->pages.size()) : 0; }
    QString pageCounter() const;
    QColor pageColor() const;
    QString pictureUrl() const;
    QString nextPictureUrl() const;
    QVariantList sentences() const;
    bool firstPage() const { return pageIndex_ == 0; }
    bool lastPage() const { return pageIndex_ == pageCount() - 1; }
    QString nextLabel() const;
    QString hint() const { return QStringLiteral("点高亮字听发音，再把整句读出来"); }

    bool audioBusy() const { return audioBusy_; }
    QString selectedChar() const { return selectedChar_.value_or(QString()); }
    QString playingSentenceAudio() const { return playingSentenceAudio_.value_or(QString()); }
    QStringList failedKeys() const;
    const QSet<QString> &failedSentenceKeys() const { return failedSentenceKeys_; }
    QStringList tappableChars() const;
    bool finishing() const { return finishing_; }
    int playbackSerial() const { return playbackSerial_; }
    const std::optional<PictureBook> &currentBook() const { return book_; }
    // What the lookups found for a highlighted character: absent when not looked up yet, none
    // when the character service does not know it.
    std::optional<std::optional<Character>> highlightRecord(const QString &character) const;

    Q_INVOKABLE void playSentence(int index);
    Q_INVOKABLE void playCharacter(const QString &character);
    Q_INVOKABLE void playIntro();
    Q_INVOKABLE void toggleEnglish();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void finishReading();
    // The back arrow: the voice stopped, then the shelf.
    Q_INVOKABLE void back();

    // What the actions above start, for callers that wait.
    QCoro::Task<void> turnPage(int delta);
    QCoro::Task<void> finish();
    QCoro::Task<void> close();
    QCoro::Task<void> stopAudio();

signals:
    void changed();
    void playbackChanged();
    void highlightsChanged();
    void finishingChanged();
    // A text for the message bar.
    void message(const QString &text);
    // A playback has ended and its outcome is shown (a stale one ends without a signal).
    void playbackSettled();
    // A completed reading has been recorded, whichever way the record went (synced: the server
    // has it already).
    void readingRecorded(bool synced);

private:
    const BookPage *currentPage() const;
    AudioPlayerManager *audio();
    AppScope &appScope() const;
    // Every pending completion stale and the voice stopped at once; the voice state cleared.
    void silence();
    void setFinishing(bool finishing);

    static QCoro::Task<void> runShow(QPointer<BookReaderController> self, PictureBook book, QPointer<AppScope> scope,
                                     qint64 userId, int showSerial);
    static QCoro::Task<void> runStop(QPointer<BookReaderController> self);
    static QCoro::Task<void> runLookup(QPointer<BookReaderController> self, QList<BookSentence> sentences);
    static QCoro::Task<void> runPlaySentence(QPointer<BookReaderController> self, int index);
    static QCoro::Task<void> runPlayCharacter(QPointer<BookReaderController> self, QString character);
    static QCoro::Task<void> runPlayIntro(QPointer<BookReaderController> self);
    static QCoro::Task<void> runTurnPage(QPointer<BookReaderController> self, int delta);
    static QCoro::Task<void> runFinish(QPointer<BookReaderController> self);
    static QCoro::Task<void> runClose(QPointer<BookReaderController> self);

    QPointer<AudioPlayerManager> audio_;
    QPointer<AppScope> scope_;
    qint64 userId_ = 0;

    std::optional<PictureBook> book_;
    int pageIndex_ = 0;
    // One number per book shown: what a wait remembers to know the same reading is still open.
    int session_ = 0;
    int showSerial_ = 0;
    bool showEnglish_ = false;
    std::optional<QString> selectedChar_;
    bool audioBusy_ = false;
    std::optional<QString> playingSentenceAudio_;
    QSet<QString> failedSentenceKeys_;
    int playbackSerial_ = 0;
    bool finishing_ = false;
    // Kept across books while the screen lives; a none is not looked up again.
    QHash<QString, std::optional<Character>> highlightCharacters_;
    QSet<QString> lookingUp_;
};

} // namespace mt
