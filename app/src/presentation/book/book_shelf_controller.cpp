/*
 * Fills the shelf from two reads that run side by side, works out which cards are locked, and
 * takes a tapped card through the fetch to the reader. The coroutines are static and reach the
 * controller through a QPointer, because it can be destroyed while they wait. After a wait they go
 * on only if their answer is still wanted: a load compares its request, an opening compares
 * openSerial_. The books and the learned count are replaced together, so the locks come from one
 * load.
 */
#include "presentation/book/book_shelf_controller.h"

#include "app/app_scope.h"
#include "core/async/scope_exit.h"
#include "core/errors/errors.h"
#include "data/api/book_api.h"
#include "data/api/stats_api.h"
#include "data/models/json_read.h"
#include "presentation/book/book_rules.h"

#include <algorithm>

namespace mt {

namespace {

// The overview's "totalLearned" truncated to an integer, 0 when absent. Anything but a number is
// an answer of the wrong shape; a count below zero counts as none learned.
int learnedOf(const QJsonObject &overview)
{
    // A value of the wrong type throws inside load's try block, so a malformed overview fails the
    // whole load even when the books have arrived.
    const std::optional<int> learned = json::optionalNumber(overview, u"totalLearned");
    return std::max(0, learned.value_or(0));
}

} // namespace

BookShelfController::BookShelfController(QObject *parent)
    : PageController(parent), reader_(new BookReaderController(this))
{
}

QVariantList BookShelfController::books() const
{
    QVariantList list;
    for (const PictureBook &b : books_) {
        list.append(QVariantMap{
            {QStringLiteral("id"), b.id},
            {QStringLiteral("title"), b.title},
            {QStringLiteral("coverUrl"), b.coverUrl},
            {QStringLiteral("locked"), bookIsLocked(totalLearned_, b.requiredChars)},
            {QStringLiteral("line"), bookCardLine(b, totalLearned_)},
        });
    }
    return list;
}

void BookShelfController::reload()
{
    auto loading = load(QPointer<BookShelfController>(this));
}

QCoro::Task<void> BookShelfController::load(QPointer<BookShelfController> self)
{
    const Request request = self->beginRequest();
    self->loading_ = true;
    self->error_.reset();
    emit self->changed();

    AppScope &scope = self->appScope();
    BookApi books(scope.apiClient(), scope.storage());
    StatsApi stats(scope.apiClient(), scope.storage());
    // Both under way before the first is awaited.
    auto shelfReading = books.getBooks(request.userId);
    auto overviewReading = stats.getOverview(request.userId);

    std::optional<QList<PictureBook>> shelf;
    int learned = 0;
    try {
        QList<PictureBook> list = co_await std::move(shelfReading);
        const QJsonObject overview = co_await std::move(overviewReading);
        learned = learnedOf(overview);
        // Assigned last, so shelf has a value only when both reads and the count succeeded;
        // otherwise books_ and totalLearned_ keep what they had.
        shelf = std::move(list);
    } catch (...) {
        // Shown as the load error with its retry button.
    }
    // An outdated load leaves without touching loading_ or emitting loaded, since that state now
    // belongs to a newer request.
    if (!self || !self->isCurrent(request))
        co_return;
    self->loading_ = false;
    self->offline_ = shelf && (books.answeredFromDevice() || stats.answeredFromDevice());
    if (shelf) {
        self->books_ = std::move(*shelf);
        self->totalLearned_ = learned;
    } else {
        self->error_ = kLoadFailed;
    }
    emit self->changed();
    emit self->loaded();
}

void BookShelfController::forgetShown()
{
    books_.clear();
    totalLearned_ = 0;
    // A fetch still under way now finds a different serial and drops its book. Its scope exit
    // skips the clearing for the same reason, so the opening mark is cleared here.
    ++openSerial_;
    setOpening(QString());
    reader_->back();
}

void BookShelfController::setOpening(const QString &id)
{
    if (openingBookId_ == id)
        return;
    openingBookId_ = id;
    emit openingChanged();
}

void BookShelfController::openBook(const QString &id)
{
    auto opening = open(id);
}

QCoro::Task<void> BookShelfController::open(QString id)
{
    return runOpen(QPointer<BookShelfController>(this), std::move(id));
}

QCoro::Task<void> BookShelfController::runOpen(QPointer<BookShelfController> self, QString id)
{
    // The iterator is used only before the first wait, because a reload during a wait may replace
    // books_.
    const auto entry = std::find_if(self->books_.cbegin(), self->books_.cend(),
                                    [&id](const PictureBook &b) { return b.id == id; });
    if (entry == self->books_.cend())
        co_return;
    if (bookIsLocked(self->totalLearned_, entry->requiredChars)) {
        emit self->message(bookUnlockMessage(self->totalLearned_, entry->requiredChars));
        co_return;
    }
    // The latest tap wins: an earlier book still on its way is dropped when it arrives.
    const int serial = ++self->openSerial_;
    self->setOpening(id);
    BookShelfController *shelf = self;
    // Runs on every way out, exceptions included, but only the latest opening clears the mark. If
    // book A took serial 1 and book B then took 2, A's end leaves B's mark in place.
    const ScopeExit ended([self, shelf, serial] {
        if (self && shelf->openSerial_ == serial)
            shelf->setOpening(QString());
    });
    QPointer<AppScope> scope = &self->appScope();
    const qint64 userId = self->userId();
    BookApi books(scope->apiClient(), scope->storage());
    auto fetching = books.getBook(id);
    std::optional<PictureBook> book = co_await std::move(fetching);
    if (!self || self->openSerial_ != serial)
        co_return;
    if (!book || book->pages.isEmpty()) {
        emit self->message(kContentFailed);
        co_return;
    }
    // Waiting for the reader keeps the scope exit pending, so the card stays marked as opening
    // until show has ended.
    auto showing = self->reader_->show(std::move(*book), scope, userId);
    co_await std::move(showing);
}

} // namespace mt
