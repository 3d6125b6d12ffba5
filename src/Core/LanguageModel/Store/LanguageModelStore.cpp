/*
 * Moves the model through its states on the main thread and sends blocking work to a queue. The
 * constructor reads the first status from the folder; start() cleans up and may begin a download;
 * download() leads through finish() to the installation, after which the service gets the new
 * directory. Work posted to the queue carries copies and a weak pointer, so the store may go away
 * meanwhile. activeDownload_ decides whose callbacks still count, and resumeData_ carries the
 * stopping point of one attempt into the next.
 */
#include "Core/LanguageModel/Store/LanguageModelStore.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/ArchiveExtractor.h"
#include "Platform/Defaults.h"

#include <algorithm>
#include <cctype>

namespace tekstush {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxURLLength = 2048;

}  // namespace

std::optional<std::string> LanguageModelStore::configuredURL(const Defaults& defaults) {
    const auto url = defaults.stringForKey(urlKey);
    if (!url || url->size() > maxURLLength || !url->starts_with("https://")) return std::nullopt;
    // Control characters, line breaks and spaces are refused. The parameter is unsigned because
    // bytes above 0x7F would be negative in a signed char and fall under the first test.
    if (std::ranges::any_of(*url, [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) return std::nullopt;
    // Skips the 8 characters of the scheme: a four-letter host followed by a slash gives 12 - 8 =
    // 4. When no delimiter follows, the huge count is clamped by substr to the rest of the text.
    // An '@' further on, in the path or query, is allowed.
    const std::string_view authority = std::string_view(*url).substr(8, url->find_first_of("/?#", 8) - 8);
    // Credentials in the address are not ours to send anywhere.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    return url;
}

std::optional<LanguageModelArchive> LanguageModelStore::offered(std::optional<LanguageModelArchive> bundled,
                                                                std::optional<std::string> url) {
    // A manifest that names no archive (no size or digest yet) offers nothing to download.
    if (!bundled || !url || bundled->size <= 0 || bundled->sha256.size() != 64 ||
        !std::ranges::all_of(bundled->sha256, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    // The configured address replaces any the manifest carried; size and digest stay the
    // manifest's own.
    bundled->url = std::move(*url);
    return bundled;
}

std::shared_ptr<LanguageModelStore> LanguageModelStore::create(Options options) {
    return std::shared_ptr<LanguageModelStore>(new LanguageModelStore(std::move(options)));
}

// offer_ is computed from o_, so o_ has to stay declared before it in the class. The arguments are
// copied, not moved, because o_.archive is read throughout the store's life.
LanguageModelStore::LanguageModelStore(Options options) : o_(std::move(options)), offer_(offered(o_.archive, o_.url)) {
    using K = Status::Kind;
    if (o_.bundledDirectory) {
        // A bundled model wins over the folder, and this flag makes start() and remove() leave it
        // alone.
        bundled_ = true;
        setStatus(Status::of(K::installed));
    } else if (o_.archive && o_.folder.installedDirectory(o_.archive->revision)) {
        setStatus(Status::of(K::installed));
    } else {
        setStatus(absent());
    }
}

LanguageModelStore::Status LanguageModelStore::absent() const {
    const auto kind = offer_ ? Status::Kind::missing : Status::Kind::unavailable;
    if (!o_.archive || !o_.folder.hasOutdatedModel(o_.archive->revision)) return Status::of(kind);
    const std::string where = "«" + o_.folder.modelDirectory().string() + "»";
    const auto found = o_.folder.foundRevision();
    // A revision that differs from the needed one is named in the text. No revision, or the right
    // one in a folder that still does not count as installed, is described as an incomplete model.
    std::string what = found && *found != o_.archive->revision ? "В папке " + where + " нейросеть другой версии («" +
                                                                     *found + "», нужна «" + o_.archive->revision + "»)"
                                                               : "В папке " + where + " неполная нейросеть";
    return Status::found(kind, what + (offer_ ? "; она останется, пока не скачается нужная" : "; папка не тронута"));
}

LanguageModelStore::~LanguageModelStore() {
    // stop() and not cancel(), since no one is left to use a resume point. The download's own task
    // keeps it alive until it notices the flag.
    if (activeDownload_) activeDownload_->stop();
}

void LanguageModelStore::start() {
    // The archive check here is what lets afterCleanUp() dereference o_.archive.
    if (bundled_ || !o_.archive || status_.peek().kind == Status::Kind::installed) return;
    std::weak_ptr<LanguageModelStore> weak = weak_from_this();
    // The folder and the main queue are copied in, so the clean-up does not need the store. The
    // weak pointer is locked only on the main queue, which keeps the store's destructor off the
    // worker.
    o_.queue->post([weak, folder = o_.folder, main = o_.main] {
        folder.removeLeftovers();
        main->post([weak] {
            if (auto self = weak.lock()) self->afterCleanUp();
        });
    });
}

void LanguageModelStore::afterCleanUp() {
    // The status may have changed while the clean-up was queued, so it is looked at again.
    if (status_.peek().kind == Status::Kind::installed) return;
    const std::string& revision = o_.archive->revision;
    // The constructor asked the same question, but the clean-up may have changed the answer since.
    if (auto directory = o_.folder.installedDirectory(revision)) {
        Log::suggestions.notice("Language model put back from an installation that did not finish");
        o_.service->setDirectory(*directory);
        setStatus(Status::of(Status::Kind::installed));
        return;
    }
    // With nothing unusable in the folder no download starts by itself; that is left to a call of
    // download().
    if (!o_.folder.hasOutdatedModel(revision)) return;
    // A model folder goes only when a verified replacement takes its place: installing moves it aside then.
    const auto found = o_.folder.foundRevision();
    const std::string what = found ? "revision " + *found : "no revision.txt";
    if (!offer_) {
        Log::suggestions.notice("Language model folder {} is not usable revision {} ({}); left as it is",
                                o_.folder.modelDirectory().string(), revision, what);
        return;
    }
    if (status_.peek().kind != Status::Kind::missing) return;  // the user's own download is under way
    Log::suggestions.notice(
        "Language model folder {} is not usable revision {} ({}); downloading the current one "
        "to replace it",
        o_.folder.modelDirectory().string(), revision, what);
    download();
}

bool LanguageModelStore::canDownload() const {
    const auto kind = status_.peek().kind;
    // A failed attempt may be repeated through the same entry. The offer is required because
    // download() dereferences it.
    return offer_ && (kind == Status::Kind::failed || kind == Status::Kind::missing);
}

void LanguageModelStore::download() {
    if (!canDownload() || activeDownload_) return;
    const LanguageModelArchive& archive = *offer_;
    // The early returns here and below leave resumeData_ untouched, so a later attempt can still
    // go on from it.
    if (const std::int64_t missing = o_.folder.missingSpace(archive); missing > 0) {
        setStatus(Status::failed(LanguageModelInstallError::notEnoughSpace(missing).errorDescription()));
        return;
    }
    if (auto made = ensureFolder(o_.folder.root()); !made) {
        setStatus(Status::failed(made.error().message));
        return;
    }
    Log::suggestions.info("Downloading the language model{}", resumeData_ ? " (resuming)" : "");
    setStatus(Status::downloading(0, archive.size));
    // The resume point is moved out and so used once; the outcome of this attempt, or its
    // cancellation, supplies the next one.
    auto download = ArchiveDownload::create({.url = archive.url,
                                             .size = archive.size,
                                             .resumeData = std::exchange(resumeData_, std::nullopt),
                                             .destination = o_.folder.downloadFile(),
                                             .http = o_.http,
                                             .queue = o_.queue,
                                             .main = o_.main});
    activeDownload_ = download;
    std::weak_ptr<LanguageModelStore> weakSelf = weak_from_this();
    std::weak_ptr<ArchiveDownload> weakDownload = download;
    // Gives the store only while this download is still the active one. A progress report already
    // waiting on the main queue when cancel() runs would otherwise put "downloading" back over
    // "missing". The download is held weakly because it stores these callbacks itself and would
    // keep itself alive.
    const auto current = [weakSelf, weakDownload]() -> std::shared_ptr<LanguageModelStore> {
        auto self = weakSelf.lock();
        auto download = weakDownload.lock();
        if (!self || !download || self->activeDownload_ != download) return nullptr;
        return self;
    };
    download->start(
        [current](std::int64_t received, std::int64_t expected) {
            auto self = current();
            if (!self) return;
            // Without a length from the server, the manifest's size serves as the total.
            self->setStatus(Status::downloading(received, expected < 1 ? self->offer_->size : expected));
        },
        [current](ArchiveDownload::Outcome outcome) {
            auto self = current();
            if (!self) return;
            // Cleared before finish(), because download() refuses to start while it is set.
            self->activeDownload_.reset();
            self->finish(std::move(outcome));
        });
}

void LanguageModelStore::finish(ArchiveDownload::Outcome outcome) {
    if (!outcome.file) {
        // Empty when the transfer threw its file away; the next attempt then starts from the
        // beginning.
        resumeData_ = outcome.resumeData;
        Log::suggestions.error("Language model download failed: {}", outcome.file.error().message);
        setStatus(Status::failed(message(outcome.file.error())));
        return;
    }
    // In this state canDownload() and remove() both refuse, so nothing else touches the folder
    // during the installation.
    setStatus(Status::of(Status::Kind::installing));
    std::weak_ptr<LanguageModelStore> weak = weak_from_this();
    o_.queue->post(
        [weak, folder = o_.folder, archive = *offer_, file = *outcome.file, extractor = o_.extractor, main = o_.main] {
            auto installed = folder.install(file, archive, *extractor);
            main->post([weak, installed = std::move(installed)] {
                auto self = weak.lock();
                if (!self) return;
                if (!installed) {
                    Log::suggestions.error("Language model install failed: {}", installed.error().message);
                    // No resume point is set on this path, so a retry downloads the archive anew.
                    self->setStatus(Status::failed(message(installed.error())));
                    return;
                }
                Log::suggestions.info("Language model installed");
                // The service gets the directory before the status says installed, so whoever
                // reacts to the status does not run ahead of it.
                self->o_.service->setDirectory(*installed);
                self->setStatus(Status::of(Status::Kind::installed));
            });
        });
}

void LanguageModelStore::setStatus(Status status) {
    // Both values change only here, which keeps them in step.
    kind_.set(status.kind);
    status_.set(std::move(status));
}

std::string LanguageModelStore::message(const Error& error) {
    const std::string& text = error.message;
    // These texts promise to go on from the same place, which fits the branch of
    // ArchiveDownload::transfer() that returns a resume point after a failed stream.
    if (text == HttpErrors::hostNotFound || text == HttpErrors::cannotConnect || text == HttpErrors::connectionLost)
        return "Нет связи с сайтом. Скачанное не пропадёт: «Повторить» продолжит с того же места";
    if (text == HttpErrors::timedOut) return "Сайт перестал отвечать. «Повторить» продолжит с того же места";
    return text;
}

void LanguageModelStore::cancel() {
    if (!activeDownload_) return;
    // Taken out first, so reports still waiting on the main queue no longer match and are dropped.
    // The resume point comes later, once the transfer has really ended.
    auto download = std::exchange(activeDownload_, nullptr);
    setStatus(Status::of(Status::Kind::missing));
    std::weak_ptr<LanguageModelStore> weak = weak_from_this();
    download->cancel([weak](std::optional<ArchiveDownload::ResumeData> resumeData) {
        if (auto self = weak.lock()) self->resumeData_ = resumeData;
    });
}

void LanguageModelStore::remove() {
    if (status_.peek().kind != Status::Kind::installed || bundled_) return;
    // The service lets go of the model before its files go.
    o_.service->setDirectory(std::nullopt);
    if (auto removed = o_.folder.remove(); !removed) {
        // The service has already let go of the model here, so it is not shown as installed; from
        // the failed state it can be downloaded again if offered.
        setStatus(Status::failed("Не получилось удалить нейросеть: " + removed.error().message));
        return;
    }
    // Asks the folder again, which also chooses between missing and unavailable.
    setStatus(absent());
    Log::suggestions.info("Language model removed");
}

std::optional<std::u16string> LanguageModelStore::unavailableHint(const AppSettings& settings) const {
    // Reads kind_ and not status_, so the hint does not depend on download progress.
    return unavailableHint(settings, kind_.get() == Status::Kind::installed, offer_.has_value());
}

std::optional<std::u16string> LanguageModelStore::unavailableHint(const AppSettings& settings, bool installed,
                                                                  bool offered) {
    // A missing model is mentioned before a switched-off setting, since turning the setting on
    // would not help without it.
    if (!installed && offered) return u"Нужна нейросеть — она скачивается отдельно: «Набор» → «Нейросеть»";
    if (!installed) return u"Нужна нейросеть — как её поставить, сказано в «Набор» → «Нейросеть»";
    if (!settings.languageModelEnabled.get()) return u"Нейросеть выключена: «Набор» → «Нейросеть»";
    return std::nullopt;
}

}  // namespace tekstush
