#pragma once
// One connection to the sound server, on the client library's threaded main
// loop, shared by the sound system and every stream it opened: it keeps the
// server's device lists up to date, numbers the devices by their names, and
// connects again, about every second, whenever the server goes away.
//
// Threads: the loop's own thread runs every callback, with the loop's lock
// held. Any other thread takes that lock (Lock) around every call into the
// library; the device lists are copied out under a mutex of their own, so
// reading them never waits for the loop. The device listener is called on
// the loop's thread.

#include "audio/SoundSystem.h"
#include "audio/WaveFormat.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kavoth::audio {

class PulseConnection {
public:
    enum class Direction { Input, Output };

    // Starts the loop and connects; throws WaveError when the server does
    // not answer with its devices within `answerWithin`.
    explicit PulseConnection(std::chrono::milliseconds answerWithin);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // The loop's lock, for every call into the library from another thread.
    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Under the loop's lock: waits until `done` is true or `deadline` has
    // passed; the loop's callbacks wake the waiter (Wake). Returns `done()`.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::steady_clock::time_point deadline);
    // From a callback: wakes the threads in WaitUntil.
    void Wake();

    // Under the loop's lock: the connected context, or nullptr.
    pa_context* Context() const;
    // Under the loop's lock: what the library says went wrong last.
    std::string LastError() const;

    bool Connected() const { return connected_.load(); }
    std::string ServerName() const;
    std::vector<DeviceInfo> Devices(Direction direction) const;
    // The server's name of device `id` (nullptr-like empty for the default
    // device, -1), and whether the device is listed now. Empty and false for
    // a number that never stood for a device.
    struct Resolved {
        bool known = false;
        bool listed = false;
        std::string key;
    };
    Resolved Resolve(Direction direction, int id) const;

    // Once it returns, the listener it replaced is not called again. The
    // listener must not block, nor call SetListener.
    void SetListener(std::function<void()> listener);

    // The server's sample format for `format`: u8 or s16le at its rate and
    // channels. Throws WaveError, naming the direction ("input",
    // "output"), for a format no stream takes.
    static pa_sample_spec SampleSpecOf(const WaveFormat& format, const char* direction);
    // Under the loop's lock: connects `stream` with `connect` and waits,
    // bounded, until it is ready. Throws WaveError, naming the direction,
    // when it fails or the server does not answer; `ready` and `failed` are
    // the stream's own flags, set by its state callback.
    void WaitUntilReady(const char* direction, const bool& ready, const bool& failed,
                        std::chrono::milliseconds answerWithin);

    // An open that got no answer marks the server as not answering, so
    // that the next opens fail at once instead of waiting again; anything
    // the server says clears the mark.
    // Under the loop's lock. The server is asked for its devices, so that
    // its answer, once it comes, clears the mark.
    void MarkNotAnswering();
    // From a callback: the server said something.
    void Heard() { notAnswering_.store(false); }
    bool NotAnswering() const { return notAnswering_.load(); }

private:
    struct Device {
        std::string key;
        std::string description;
        int channels = 0;
    };
    struct Listing {
        std::string serverName;
        std::string defaultSource;
        std::string defaultSink;
        std::vector<Device> sources;
        std::vector<Device> sinks;
    };

    void Connect();
    // Under the loop's lock: lets go of the context, whose callbacks are
    // not called again.
    void DropContext();
    // Under the loop's lock: no reconnection is tried from now on.
    void End();
    void ScheduleReconnect();
    void Refresh();
    void Publish();
    void Notify();
    std::vector<DeviceInfo> Build(Direction direction, const std::vector<Device>& devices,
                                  const std::string& defaultKey);

    static void OnContextState(pa_context* context, void* self);
    static void OnSubscription(pa_context* context, pa_subscription_event_type_t type,
                               std::uint32_t index, void* self);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    // A source's or a sink's entry of a listing, into `devices` of it.
    template <typename Info>
    static void OnDeviceInfo(pa_context* context, const Info* info, int eol, void* self,
                             std::vector<Device> Listing::*devices);
    static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnReconnectDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                               void* self);
    static void OnWaitDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                               void* self);
    void ListingPartDone();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* reconnect_ = nullptr;
    bool ending_ = false;
    // The first listing after a connect is complete; under the loop's lock.
    bool listed_ = false;
    bool failedOnce_ = false;

    // A listing in progress, and whether another was asked for meanwhile.
    Listing pending_;
    int pendingParts_ = 0;
    bool refreshAgain_ = false;

    std::atomic<bool> connected_{false};
    std::atomic<bool> notAnswering_{false};

    mutable std::mutex mutex_;
    // Under mutex_: what the lists show, and the numbers given out so far.
    std::string serverName_;
    std::vector<DeviceInfo> inputs_;
    std::vector<DeviceInfo> outputs_;
    std::map<std::string, int> inputIds_;
    std::map<std::string, int> outputIds_;
    std::mutex listenerMutex_;
    std::function<void()> listener_;
};

} // namespace kavoth::audio
