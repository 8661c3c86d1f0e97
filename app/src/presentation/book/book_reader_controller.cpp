/*
 * Drives the reading of one picture book: it opens it, turns its pages, plays its voices one at a
 * time, records a completed reading and closes it. Actions that wait run as static coroutines
 * holding the reader through a weak pointer, because it may be destroyed while they are suspended.
 * Three counters tell a resumed coroutine whether it still matters: one per show request, one per
 * playback or stop, and one raised whenever a book opens or closes. Opening, turning, finishing
 * and closing first pass through runStop(), which outdates the running playback, and change the
 * book or page only afterwards.
 */
#include "presentation/book/book_reader_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "core/audio/audio_player_manager.h"
#include "data/api/book_api.h"
#include "data/api/character_api.h"
#include "presentation/book/book_rules.h"

#include <QUrl>

namespace mt {

namespace {

// Absent, empty and whitespace-only texts all count as blank, so a caller that gets false may
// dereference the optional.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// One text per code point, so a character outside the basic plane stays one tap target.
QStringList codePoints(const QString &text)
{
    QStringList points;
    // UTF-16 stores a character outside the basic plane as two units, which toUcs4() joins into
    // one number: "𠮷好" has three units but gives two entries.
    const QList<uint> ucs4 = text.toUcs4();
    for (const uint c : ucs4) {
        const char32_t point = c;
        points.append(QString::fromUcs4(&point, 1));
    }
    return points;
}

} // namespace

BookReaderController::BookReaderController(QObject *parent) : QObject(parent) {}

BookReaderController::~BookReaderController()
{
    // Weak pointers to the reader clear only in the QObject destructor, after this body. A
    // playback resumed while the voice is being stopped would still find the reader, and the
    // raised serial makes it return without touching it.
    ++playbackSerial_;
    // The member is tested directly because audio() would fetch the process-wide player just to
    // stop it. The player is left alone unless this reader has a voice running.
    if (audioBusy_ && audio_)
        auto stopping = audio_->stopVoice();
}

AudioPlayerManager *BookReaderController::audio()
{
    // The weak pointer also turns null when a player set from outside is destroyed, so the next
    // call falls back to the process-wide one.
    if (!audio_)
        audio_ = &AudioPlayerManager::instance();
    return audio_;
}

AppScope &BookReaderController::appScope() const
{
    return scope_ ? *scope_ : AppScope::instance();
}

// The pointer leads into book_ and dangles once the book is replaced or reset, so nothing may keep
// it across a co_await; runPlaySentence() copies its sentence for that reason.
const BookPage *BookReaderController::currentPage() const
{
    if (!book_ || pageIndex_ < 0 || pageIndex_ >= book_->pages.size())
        return nullptr;
    return &book_->pages.at(pageIndex_);
}

// Emits no signal: the caller must emit playbackChanged() once its own state is consistent. The
// serial rises before the player stops, so a playback ended by the stop is already stale.
void BookReaderController::silence()
{
    ++playbackSerial_;
    auto stopping = audio()->stopVoice();
    audioBusy_ = false;
    selectedChar_.reset();
    playingSentenceAudio_.reset();
}

void BookReaderController::setFinishing(bool finishing)
{
    if (finishing_ == finishing)
        return;
    finishing_ = finishing;
    emit finishingChanged();
}

// The book shown ---------------------------------------------------------------------------------

QString BookReaderController::shownTitleEn() const
{
    return book_ && showEnglish_ && !isBlank(book_->titleEn) ? *book_->titleEn : QString();
}

bool BookReaderController::hasEnglish() const
{
    return book_ && bookHasEnglish(*book_);
}

QString BookReaderController::englishToggleLabel() const
{
    // The label names what a tap will do, not the present state.
    return showEnglish_ ? QStringLiteral("关闭英文") : QStringLiteral("中英双语");
}

bool BookReaderController::hasIntro() const
{
    return book_ && book_->audioIntro && !book_->audioIntro->isEmpty();
}

QString BookReaderController::pageCounter() const
{
    // The stored index counts from 0 and the display from 1, so index 0 of 12 pages reads "1/12"
    // followed by two spaces.
    return QStringLiteral("%1/%2  ").arg(pageIndex_ + 1).arg(pageCount());
}

QColor BookReaderController::pageColor() const
{
    const BookPage *page = currentPage();
    // fromRgba() keeps the alpha part of the value, which the plain QColor constructor for a QRgb
    // would ignore.
    return QColor::fromRgba(bookPageColor(page ? page->background : std::nullopt));
}

QString BookReaderController::pictureUrl() const
{
    const BookPage *page = currentPage();
    return page && page->imageUrl ? *page->imageUrl : QString();
}

QString BookReaderController::nextPictureUrl() const
{
    // On the last of 5 pages the index is 4, and 4 + 1 >= 5 gives an empty address, so nothing is
    // fetched ahead.
    if (!book_ || pageIndex_ + 1 >= book_->pages.size())
        return QString();
    const BookPage &next = book_->pages.at(pageIndex_ + 1);
    return next.imageUrl.value_or(QString());
}

QVariantList BookReaderController::sentences() const
{
    QVariantList list;
    const BookPage *page = currentPage();
    if (!page)
        return list;
    for (int i = 0; i < page->sentences.size(); ++i) {
        const BookSentence &s = page->sentences.at(i);
        // The trimmed copy only decides whether there is a line to show; the map receives the
        // original text. A non-empty copy also proves that textEn holds a value, which the
        // dereference below relies on.
        const QString english = showEnglish_ && s.textEn ? s.textEn->trimmed() : QString();
        list.append(QVariantMap{
            {QStringLiteral("index"), i},
            {QStringLiteral("key"), bookSentenceKey(pageIndex_, i)},
            {QStringLiteral("text"), s.text},
            {QStringLiteral("chars"), codePoints(s.text)},
            {QStringLiteral("highlightChars"), s.highlightChars},
            {QStringLiteral("textEn"), english.isEmpty() ? QString() : *s.textEn},
            {QStringLiteral("hasAudio"), bookSentenceHasAcceptedAudio(s)},
            {QStringLiteral("audioUrl"), s.audioUrl.value_or(QString())},
        });
    }
    return list;
}

QString BookReaderController::nextLabel() const
{
    return lastPage() ? QStringLiteral("完成阅读") : QStringLiteral("下一页");
}

QStringList BookReaderController::failedKeys() const
{
    // A QSet has no defined order, so the keys are sorted to give the property a stable one.
    QStringList keys(failedSentenceKeys_.begin(), failedSentenceKeys_.end());
    keys.sort();
    return keys;
}

QStringList BookReaderController::tappableChars() const
{
    QStringList chars;
    for (auto it = highlightCharacters_.cbegin(); it != highlightCharacters_.cend(); ++it) {
        // An entry holding none was looked up without a result, so it stays in the hash but is not
        // offered for tapping.
        if (it.value())
            chars.append(it.key());
    }
    chars.sort();
    return chars;
}

std::optional<std::optional<Character>> BookReaderController::highlightRecord(const QString &character) const
{
    const auto it = highlightCharacters_.constFind(character);
    if (it == highlightCharacters_.constEnd())
        return std::nullopt;
    // The stored optional is wrapped once more: for a character looked up in vain the outer
    // optional has a value and the inner one is empty.
    return *it;
}

// Opening --------------------------------------------------------------------------------------

QCoro::Task<void> BookReaderController::show(PictureBook book, AppScope *scope, qint64 userId)
{
    // The serial is raised at the call and handed over by value. If two shows take 1 and 2 and
    // both wait, the first resumes with 1 against 2 and gives up, leaving the second to finish.
    return runShow(QPointer<BookReaderController>(this), std::move(book), QPointer<AppScope>(scope), userId,
                   ++showSerial_);
}

QCoro::Task<void> BookReaderController::runShow(QPointer<BookReaderController> self, PictureBook book,
                                                QPointer<AppScope> scope, qint64 userId, int showSerial)
{
    if (!self || book.pages.isEmpty())
        co_return;
    auto stopping = runStop(self);
    co_await std::move(stopping);
    if (!self || self->showSerial_ != showSerial)
        co_return;
    // Must be set before the lookup, which reaches the character service through appScope().
    self->scope_ = scope;
    auto looking = runLookup(self, book.pages.first().sentences);
    co_await std::move(looking);
    if (!self || self->showSerial_ != showSerial)
        co_return;
    // The previous book stays open during the lookup, so a tap may have started a voice or
    // selected a character since runStop() finished.
    if (self->audioBusy_ || self->selectedChar_)
        self->silence(); // nothing of another book may go on playing in this one
    self->userId_ = userId;
    self->book_ = std::move(book);
    // A page turn or close still waiting on the previous reading compares this number and gives
    // up. The remaining fields are set before the signals, so listeners never read a mix of two
    // books.
    ++self->session_;
    self->pageIndex_ = 0;
    self->showEnglish_ = false;
    self->failedSentenceKeys_.clear();
    emit self->changed();
    emit self->playbackChanged();

    // The book's voices come ahead, so that it can be read to its end without the network.
    QList<QUrl> voices;
    if (self->hasIntro())
        voices.append(QUrl(*self->book_->audioIntro));
    for (const BookPage &page : std::as_const(self->book_->pages)) {
        for (const BookSentence &s : page.sentences) {
            // The same test guards runPlaySentence(), so no voice is fetched ahead that playback
            // would refuse.
            if (bookSentenceHasAcceptedAudio(s))
                voices.append(QUrl(*s.audioUrl));
        }
    }
    self->audio()->prefetchVoices(voices);
}

// Fetches only characters that are not repeated on the page, not answered before (a none counts as
// an answer) and not being fetched by another lookup. With "山", "水", "山" on the page and "水"
// known, only "山" is requested. Returning therefore does not mean that each character is known:
// one in another lookup's hands may still be pending.
QCoro::Task<void> BookReaderController::runLookup(QPointer<BookReaderController> self, QList<BookSentence> sentences)
{
    QStringList wanted;
    for (const BookSentence &s : std::as_const(sentences)) {
        for (const QString &c : s.highlightChars) {
            if (!c.isEmpty() && !wanted.contains(c) && !self->highlightCharacters_.contains(c)
                && !self->lookingUp_.contains(c))
                wanted.append(c);
        }
    }
    if (wanted.isEmpty())
        co_return;
    // Marked before the first wait, so a lookup starting meanwhile, for instance after a quick
    // page turn, does not request the same characters again.
    for (const QString &c : std::as_const(wanted))
        self->lookingUp_.insert(c);
    CharacterApi characters = self->appScope().characterApi();
    for (const QString &c : std::as_const(wanted)) {
        auto fetching = characters.getCharacterByChar(c);
        std::optional<Character> record = co_await std::move(fetching);
        if (!self)
            co_return;
        self->lookingUp_.remove(c);
        // A none is stored too, which is what keeps an unknown character from being requested on
        // later pages.
        self->highlightCharacters_.insert(c, std::move(record));
    }
    emit self->highlightsChanged();
}

// Voices -------------------------------------------------------------------------------------------

QCoro::Task<void> BookReaderController::stopAudio()
{
    return runStop(QPointer<BookReaderController>(this));
}

QCoro::Task<void> BookReaderController::runStop(QPointer<BookReaderController> self)
{
    // Raised before the player is told to stop: the interrupted playback then finds itself stale
    // and does not mark its sentence as failed. The value is kept to notice a playback that starts
    // during the wait.
    const int serial = ++self->playbackSerial_;
    QPointer<AudioPlayerManager> audio = self->audio();
    auto stopping = audio->stopVoice();
    co_await std::move(stopping);
    if (!self)
        co_return;
    // A voice that began while the stop was under way is stopped too: when this returns, nothing
    // of the reader plays.
    if (self->playbackSerial_ != serial)
        self->silence();
    self->audioBusy_ = false;
    self->selectedChar_.reset();
    self->playingSentenceAudio_.reset();
    emit self->playbackChanged();
}

void BookReaderController::playSentence(int index)
{
    // The task is dropped on purpose: a QCoro coroutine starts at once and runs on by itself after
    // its task object is gone.
    auto playing = runPlaySentence(QPointer<BookReaderController>(this), index);
}

QCoro::Task<void> BookReaderController::runPlaySentence(QPointer<BookReaderController> self, int index)
{
    const BookPage *page = self->currentPage();
    if (self->audioBusy_ || !page || index < 0 || index >= page->sentences.size())
        co_return;
    const BookSentence sentence = page->sentences.at(index);
    if (!bookSentenceHasAcceptedAudio(sentence))
        co_return;
    // Computed before the wait, so the outcome is filed under the sentence that was started, using
    // the same key that sentences() hands out.
    const QString key = bookSentenceKey(self->pageIndex_, index);
    // Also outdates a character tap still waiting for its lookup, which has not set audioBusy_ and
    // so does not block this playback.
    const int serial = ++self->playbackSerial_;
    const std::optional<QString> bookId = self->book_->id;
    const int pageIndex = self->pageIndex_;
    self->audioBusy_ = true;
    self->selectedChar_.reset();
    self->playingSentenceAudio_ = sentence.audioUrl;
    emit self->playbackChanged();

    QPointer<AudioPlayerManager> audio = self->audio();
    auto playing = audio->playVoice(QUrl(*sentence.audioUrl));
    const bool played = co_await std::move(playing);
    // A stale playback must leave audioBusy_ alone, since the flag may by now belong to a newer
    // one.
    if (!self
        || !bookPlaybackContextIsCurrent(self->book_ ? std::optional(self->book_->id) : std::nullopt,
                                         self->playbackSerial_, self->pageIndex_, bookId, serial, pageIndex))
        co_return;
    self->audioBusy_ = false;
    self->playingSentenceAudio_.reset();
    // These marks decide whether finish() may complete the reading; a successful retry is what
    // lifts one.
    if (played)
        self->failedSentenceKeys_.remove(key);
    else
        self->failedSentenceKeys_.insert(key);
    emit self->playbackChanged();
    if (!played)
        emit self->message(kSentenceFailed);
    emit self->playbackSettled();
}

void BookReaderController::playCharacter(const QString &character)
{
    auto playing = runPlayCharacter(QPointer<BookReaderController>(this), character);
}

// Works in two stages: find the record, then play its voice. audioBusy_ is set only for the
// second, so while the lookup runs another tap may take over, and the serial then discards this
// one.
QCoro::Task<void> BookReaderController::runPlayCharacter(QPointer<BookReaderController> self, QString character)
{
    if (self->audioBusy_ || !self->book_ || character.isEmpty())
        co_return;
    const int serial = ++self->playbackSerial_;
    const std::optional<QString> bookId = self->book_->id;
    const int pageIndex = self->pageIndex_;
    self->selectedChar_ = character;
    emit self->playbackChanged();

    std::optional<Character> record;
    const auto known = self->highlightCharacters_.constFind(character);
    // A stored none counts as known, so a character without a record goes straight to the message
    // without another request.
    if (known != self->highlightCharacters_.constEnd()) {
        record = *known;
    } else {
        CharacterApi characters = self->appScope().characterApi();
        auto fetching = characters.getCharacterByChar(character);
        record = co_await std::move(fetching);
    }
    if (!self
        || !bookPlaybackContextIsCurrent(self->book_ ? std::optional(self->book_->id) : std::nullopt,
                                         self->playbackSerial_, self->pageIndex_, bookId, serial, pageIndex))
        co_return;
    // Must be read before the insert, after which the hash contains the character in either case.
    const bool learnt = !self->highlightCharacters_.contains(character);
    self->highlightCharacters_.insert(character, record);
    if (learnt)
        emit self->highlightsChanged();
    if (!record || isBlank(record->audioChar)) {
        // The character stays selected until the next playback, stop or page change.
        emit self->message(kCharacterWithoutVoice);
        emit self->playbackSettled();
        co_return;
    }
    self->audioBusy_ = true;
    emit self->playbackChanged();
    QPointer<AudioPlayerManager> audio = self->audio();
    auto playing = audio->playVoice(QUrl(*record->audioChar));
    const bool played = co_await std::move(playing);
    // The serial alone is enough here, because page turns and closings go through runStop(), which
    // raises it.
    if (!self || self->playbackSerial_ != serial)
        co_return;
    self->audioBusy_ = false;
    self->selectedChar_.reset();
    emit self->playbackChanged();
    // Unlike a sentence's failure, this one leaves no mark and does not hold back the completion
    // of the reading.
    if (!played)
        emit self->message(kCharacterFailed);
    emit self->playbackSettled();
}

void BookReaderController::playIntro()
{
    auto playing = runPlayIntro(QPointer<BookReaderController>(this));
}

QCoro::Task<void> BookReaderController::runPlayIntro(QPointer<BookReaderController> self)
{
    if (self->audioBusy_ || !self->book_)
        co_return;
    // Returns before the serial rises, so asking for a missing introduction does not outdate a
    // character lookup in progress.
    if (!self->hasIntro()) {
        emit self->message(kIntroMissing);
        co_return;
    }
    const int serial = ++self->playbackSerial_;
    self->audioBusy_ = true;
    self->playingSentenceAudio_.reset();
    emit self->playbackChanged();
    QPointer<AudioPlayerManager> audio = self->audio();
    auto playing = audio->playVoice(QUrl(*self->book_->audioIntro));
    const bool played = co_await std::move(playing);
    if (!self || self->playbackSerial_ != serial)
        co_return;
    self->audioBusy_ = false;
    emit self->playbackChanged();
    if (!played)
        emit self->message(kIntroFailed);
    emit self->playbackSettled();
}

// Pages and the end of a reading ------------------------------------------------------------------

void BookReaderController::toggleEnglish()
{
    if (!book_)
        return;
    showEnglish_ = !showEnglish_;
    emit changed();
}

void BookReaderController::previousPage()
{
    auto turning = turnPage(-1);
}

void BookReaderController::nextPage()
{
    auto turning = turnPage(+1);
}

QCoro::Task<void> BookReaderController::turnPage(int delta)
{
    return runTurnPage(QPointer<BookReaderController>(this), delta);
}

QCoro::Task<void> BookReaderController::runTurnPage(QPointer<BookReaderController> self, int delta)
{
    if (!self->book_ || self->finishing_)
        co_return;
    // The page to go to is fixed by the tap: two quick taps turn once each, never past the end.
    const int from = self->pageIndex_;
    const int to = from + delta;
    // With 5 pages, a step from index 4 gives 5 and is refused, as is the step from 0 to -1; the
    // voice then plays on.
    if (to < 0 || to >= self->pageCount())
        co_return;
    const int session = self->session_;
    auto stopping = runStop(self);
    co_await std::move(stopping);
    // If two taps at index 2 both wait for the stop, the first moves to 3 and the second finds 3
    // instead of 2 and does nothing. A book opened or closed meanwhile shows in the session
    // number.
    if (!self || self->session_ != session || self->pageIndex_ != from || self->finishing_)
        co_return;
    self->pageIndex_ = to;
    emit self->changed();
    // Not waited for: the page is shown at once, and its new characters become tappable when
    // highlightsChanged() arrives.
    auto looking = runLookup(self, self->book_->pages.at(to).sentences);
}

void BookReaderController::finishReading()
{
    auto finishing = finish();
}

QCoro::Task<void> BookReaderController::finish()
{
    return runFinish(QPointer<BookReaderController>(this));
}

QCoro::Task<void> BookReaderController::runFinish(QPointer<BookReaderController> self)
{
    // One record per reading: a second tap while the first is recorded does nothing.
    if (!self->book_ || self->finishing_)
        co_return;
    // Checked before anything is stopped or flagged, so a refused completion leaves the reading
    // and its voice as they were.
    if (!bookReadingCanComplete(self->pageIndex_, self->failedSentenceKeys_, self->pageCount())) {
        emit self->message(self->lastPage() ? kFailuresOutstanding : kNotOnLastPage);
        co_return;
    }
    // Set before the first wait, so that further completions and page turns are refused from here
    // on.
    self->setFinishing(true);
    BookReaderController *reader = self;
    // Clears the flag on each way out, including the early returns, unless the reader is gone. It
    // runs when the coroutine's scope ends, so finishing is still true while readingRecorded() is
    // being handled.
    const ScopeExit ended([self, reader] {
        if (self)
            reader->setFinishing(false);
    });
    const QString bookId = self->book_->id;
    const int session = self->session_;
    auto stopping = runStop(self);
    co_await std::move(stopping);
    // A book closed or exchanged for a different one during the stop is not recorded.
    if (!self || !self->book_ || self->book_->id != bookId)
        co_return;
    AppScope &scope = self->appScope();
    BookApi books(scope.apiClient(), scope.storage());
    auto recording = books.recordReading(bookId, self->userId_);
    const SyncResult result = co_await std::move(recording);
    if (!self)
        co_return;
    emit self->message(result.state == SyncState::synced ? kReadingDone : result.message);
    // Back to the shelf, unless the child has left this reading meanwhile (the back arrow, and
    // perhaps another book since).
    if (self->book_ && self->session_ == session) {
        self->book_.reset();
        // Makes a close that is still waiting on this reading give up.
        ++self->session_;
        self->pageIndex_ = 0;
        emit self->changed();
    }
    emit self->readingRecorded(result.state == SyncState::synced);
}

void BookReaderController::back()
{
    auto closing = close();
}

QCoro::Task<void> BookReaderController::close()
{
    return runClose(QPointer<BookReaderController>(this));
}

// Does not test finishing_, so the child can leave while a reading is being recorded; runFinish()
// then sees the changed session and leaves the shelf or the new book alone.
QCoro::Task<void> BookReaderController::runClose(QPointer<BookReaderController> self)
{
    if (!self->book_)
        co_return;
    const int session = self->session_;
    auto stopping = runStop(self);
    co_await std::move(stopping);
    // Of two quick back taps, the first to resume closes the book and raises the session, and the
    // other stops here. A book opened meanwhile is likewise kept open.
    if (!self || self->session_ != session)
        co_return;
    self->book_.reset();
    ++self->session_;
    self->pageIndex_ = 0;
    emit self->changed();
}

} // namespace mt
