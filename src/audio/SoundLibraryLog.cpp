/*
 * Routes what ALSA and JACK report into the Qt log category. Install looks up each library's
 * setters at run time and hands them AlsaMessage and JackMessage, which pass their text to Log.
 * The category's debug switch governs the rest: while it is off, both handlers drop their messages
 * and Quietly points standard error at /dev/null during the probe; while it is on, Quietly just
 * runs the probe.
 */
#include "audio/SoundLibraryLog.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace kavoth::audio {

// Debug messages are off by default: the category speaks only when enabled.
Q_LOGGING_CATEGORY(lcSoundLibraries, "kavoth.sound", QtInfoMsg)

namespace {

// libasound's and libjack's handler types and setters, as their headers
// declare them; both have kept this interface for decades.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);
using AlsaStrerror = const char* (*)(int);
using JackMessageFunction = void (*)(const char*);
using JackSetMessageFunction = void (*)(JackMessageFunction);

// Set before AlsaMessage is handed to ALSA; stays null when libasound lacks the symbol, and
// strerror serves instead.
AlsaStrerror alsaStrerror = nullptr;

void Log(std::string_view text) {
    // The log ends each line itself, so the libraries' own line ends go; a text of nothing else is
    // dropped.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    if (!text.empty()) {
        qCDebug(lcSoundLibraries).noquote()
            << QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    }
}

// The line ALSA's own handler would print.
__attribute__((format(printf, 5, 6))) void
AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    if (!lcSoundLibraries().isDebugEnabled()) {
        return;
    }
    std::array<char, 1024> text{};
    int used =
        std::snprintf(text.data(), text.size(), "ALSA lib %s:%i:(%s) ", file, line, function);
    // snprintf returns the length the whole text needed, so a value of 1024 or more means the
    // prefix alone filled the buffer.
    if (used >= 0 && static_cast<std::size_t>(used) < text.size()) {
        va_list args;
        va_start(args, fmt);
        const int message = std::vsnprintf(text.data() + used, text.size() - used, fmt, args);
        va_end(args);
        // A cut message counts up to the final NUL: 40 used and 2000 wanted gives 1023, which
        // leaves no room for the error text.
        used = message < 0 ? used : std::min<int>(used + message, text.size() - 1);
    }
    if (err != 0 && used >= 0 && static_cast<std::size_t>(used) < text.size()) {
        // strerror takes positive codes, so -2 is looked up as 2.
        std::snprintf(text.data() + used, text.size() - used, ": %s",
                      alsaStrerror ? alsaStrerror(err) : std::strerror(err < 0 ? -err : err));
    }
    Log(text.data());
}

void JackMessage(const char* message) {
    if (lcSoundLibraries().isDebugEnabled() && message != nullptr) {
        Log(message);
    }
}

// The library when it is installed. The handle is never closed: the library
// keeps calling the handlers set in it.
void* Open(const char* soname) {
    return ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
}

template <typename Function> Function Symbol(void* library, const char* name) {
    return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

} // namespace

void SoundLibraryLog::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (void* alsa = Open("libasound.so.2")) {
            alsaStrerror = Symbol<AlsaStrerror>(alsa, "snd_strerror");
            if (auto set = Symbol<AlsaSetErrorHandler>(alsa, "snd_lib_error_set_handler")) {
                set(&AlsaMessage);
            }
        }
        if (void* jack = Open("libjack.so.0")) {
            for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
                if (auto set = Symbol<JackSetMessageFunction>(jack, name)) {
                    set(&JackMessage);
                }
            }
        }
    });
}

void SoundLibraryLog::ShowMessages() {
    QLoggingCategory::setFilterRules(QStringLiteral("kavoth.sound.debug=true"));
}

void SoundLibraryLog::Quietly(const std::function<void()>& probe) {
    if (lcSoundLibraries().isDebugEnabled()) {
        probe();
        return;
    }
    // Text buffered before the switch still belongs on the real standard error.
    std::fflush(stderr);
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If any step fails, the probe still runs, with its output visible.
    const bool redirected = saved >= 0 && null >= 0 && ::dup2(null, STDERR_FILENO) >= 0;
    if (null >= 0) {
        ::close(null);
    }
    struct Restore {
        int saved;
        bool redirected;
        ~Restore() {
            if (redirected) {
                // Whatever the probe left buffered must go to /dev/null before descriptor 2 points
                // back.
                std::fflush(stderr);
                ::dup2(saved, STDERR_FILENO);
            }
            if (saved >= 0) {
                ::close(saved);
            }
        }
    } restore{saved, redirected};
    probe();
}

} // namespace kavoth::audio
