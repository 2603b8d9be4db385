/*
 * Keeps a PulseAudio context alive on a threaded main loop and turns the server's answers into
 * device lists that other threads can copy. Once the context is ready, a refresh sends three
 * queries; their answers collect in pending_, and the last one publishes the lists under mutex_,
 * wakes the waiting threads and calls the listener. A change event starts the same path again. A
 * failed context empties the lists and sets a timer that drops it and connects anew. Connection
 * and listing state is guarded by the loop's lock, and teardown lets go of the context under that
 * lock before the loop is stopped and freed.
 */
#include "audio/PulseConnection.h"

#include "audio/WaveFormat.h"

#include <algorithm>
#include <utility>

namespace kavoth::audio {

namespace {

// Names the server itself resolves to whatever its default is at that moment, so the default entry
// is not tied to one device.
constexpr const char* kDefaultSourceKey = "@DEFAULT_SOURCE@";
constexpr const char* kDefaultSinkKey = "@DEFAULT_SINK@";
constexpr pa_usec_t kReconnectIntervalUs = 1'000'000;

// A std::string must not be built from a null pointer, and the library may leave a text out; such
// a text becomes empty.
std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

PulseConnection::Lock::Lock(PulseConnection& connection) : loop_(connection.loop_) {
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(loop_);
}

// The destructor does not run when a constructor throws, so each failing path below frees the loop
// by hand.
PulseConnection::PulseConnection(std::chrono::milliseconds answerWithin) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        throw WaveError("The sound server's client library cannot start.");
    }
    api_ = pa_threaded_mainloop_get_api(loop_);
    pa_threaded_mainloop_set_name(loop_, "kavoth-sound");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        throw WaveError("The sound server's client library cannot start.");
    }
    std::string problem;
    {
        const Lock lock(*this);
        Connect();
        // A refused connection sets failedOnce_ and ends the wait early; only a silent server uses
        // up the whole of answerWithin.
        WaitUntil([this] { return listed_ || failedOnce_; },
                  std::chrono::steady_clock::now() + answerWithin);
        const bool answered = listed_;
        // The error text is read before End() drops the context, since LastError() has only a
        // general message without one.
        if (!answered) {
            problem = failedOnce_ ? "no sound server answers: " + LastError()
                                  : std::string("the sound server does not answer");
            End();
        }
    }
    // Stopping joins the loop's thread, which needs the loop's lock to finish, so this happens
    // after the lock's scope has ended and the problem is carried out of it.
    if (!problem.empty()) {
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        throw WaveError(problem);
    }
}

PulseConnection::~PulseConnection() {
    {
        const Lock lock(*this);
        End();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void PulseConnection::DropContext() {
    if (context_ == nullptr) {
        return;
    }
    // The callbacks go first: disconnecting changes the context's state, and OnContextState would
    // take that for a lost server and schedule a reconnection.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseConnection::End() {
    // Set before anything else, so that neither a late callback nor ScheduleReconnect sets a new
    // timer once this one is freed.
    ending_ = true;
    if (reconnect_ != nullptr) {
        api_->time_free(reconnect_);
        reconnect_ = nullptr;
    }
    DropContext();
}

bool PulseConnection::WaitUntil(const std::function<bool()>& done,
                                std::chrono::steady_clock::time_point deadline) {
    if (done()) {
        return true;
    }
    // The loop's clock is the wall clock; a time event at the deadline wakes
    // the wait once, however quiet the server is.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    struct timeval at {};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, static_cast<pa_usec_t>(left.count()));
    pa_time_event* alarm = api_->time_new(api_, &at, &PulseConnection::OnWaitDeadline, this);
    // The wait gives up the loop's lock while it sleeps, which lets callbacks run and change what
    // done() reads. Any Wake ends it, whatever its cause, so both conditions are tested again each
    // time.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        pa_threaded_mainloop_wait(loop_);
    }
    api_->time_free(alarm);
    // Asked once more, so that an answer arriving together with the deadline still counts.
    return done();
}

void PulseConnection::Wake() {
    // The 0 means not waiting for a waiter to acknowledge the signal; a callback that did so would
    // hold up the loop.
    pa_threaded_mainloop_signal(loop_, 0);
}

void PulseConnection::OnWaitDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                     void* self) {
    static_cast<PulseConnection*>(self)->Wake();
}

void PulseConnection::MarkNotAnswering() {
    notAnswering_.store(true);
    // Queries need a ready context. Without one, the mark is cleared by the next state change to
    // ready or failed instead.
    if (connected_.load()) {
        Refresh();
    }
}

pa_context* PulseConnection::Context() const {
    // While a context is still connecting or has failed, context_ is set but cannot carry a
    // stream, so connected_ decides.
    return connected_.load() ? context_ : nullptr;
}

std::string PulseConnection::LastError() const {
    return context_ != nullptr ? textOf(pa_strerror(pa_context_errno(context_)))
                               : std::string("the sound server is not running");
}

// Runs under the loop's lock, with context_ already empty: the pointer is overwritten without
// releasing an earlier context. Either failure below schedules another try.
void PulseConnection::Connect() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Kavoth Audio Recorder");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "kavoth-recorder");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "kavoth-recorder");
    context_ = pa_context_new_with_proplist(api_, "Kavoth Audio Recorder", properties);
    pa_proplist_free(properties);
    if (context_ == nullptr) {
        failedOnce_ = true;
        ScheduleReconnect();
        return;
    }
    listed_ = false;
    pa_context_set_state_callback(context_, &PulseConnection::OnContextState, this);
    // Never starts a server of its own: without one the program records
    // through ALSA.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failedOnce_ = true;
        Wake();
        ScheduleReconnect();
    }
}

void PulseConnection::ScheduleReconnect() {
    // Connect and OnContextState can both ask for a retry after a failure; one timer serves them
    // all.
    if (ending_ || reconnect_ != nullptr) {
        return;
    }
    struct timeval at {};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, kReconnectIntervalUs);
    reconnect_ = api_->time_new(api_, &at, &PulseConnection::OnReconnectDue, this);
}

void PulseConnection::OnReconnectDue(pa_mainloop_api* api, pa_time_event* event,
                                     const struct timeval*, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    api->time_free(event);
    // Cleared before Connect, because ScheduleReconnect does nothing while reconnect_ is set: if
    // this attempt failed too, no further one would follow.
    connection->reconnect_ = nullptr;
    if (connection->ending_) {
        return;
    }
    // The failed context was kept until now, so LastError() could still read its error code.
    connection->DropContext();
    connection->Connect();
}

void PulseConnection::OnContextState(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    if (context != connection->context_) {
        return;
    }
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        connection->Heard();
        connection->connected_.store(true);
        // Subscribing comes before the first listing, so a device that changes while the listing
        // runs is reported and leads to another one.
        pa_context_set_subscribe_callback(context, &PulseConnection::OnSubscription, connection);
        const auto mask = static_cast<pa_subscription_mask_t>(
            PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) {
            // Only this side's reference is released; the request itself goes on.
            pa_operation_unref(op);
        }
        connection->Refresh();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // The server ended or restarted: every stream of this context has
        // failed with it. The lists empty until the server is back.
        const bool was = connection->connected_.exchange(false);
        connection->failedOnce_ = true;
        connection->listed_ = false;
        // Answers still owed by the dead context will not be counted. With a count left over, the
        // first Refresh after reconnecting would only set refreshAgain_ and no listing would ever
        // start.
        connection->pendingParts_ = 0;
        connection->refreshAgain_ = false;
        connection->Heard();
        {
            const std::lock_guard lock(connection->mutex_);
            // inputIds_ and outputIds_ are left alone, so a device that returns under the same
            // name gets its old number back.
            connection->serverName_.clear();
            connection->inputs_.clear();
            connection->outputs_.clear();
        }
        connection->Wake();
        connection->ScheduleReconnect();
        // Only the loss of a working connection is news; the failed attempts that follow about
        // every second do not call the listener.
        if (was) {
            connection->Notify();
        }
        break;
    }
    default:
        break;
    }
}

void PulseConnection::OnSubscription(pa_context* context, pa_subscription_event_type_t type,
                                     std::uint32_t, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    if (context != connection->context_) {
        return;
    }
    connection->Heard();
    // The type also says whether something was added, changed or removed. The mask leaves that
    // out, as all three call for a new listing.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SINK ||
        facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        connection->Refresh();
    }
}

void PulseConnection::Refresh() {
    if (pendingParts_ > 0) {
        // The listing in progress may have missed the change.
        refreshAgain_ = true;
        return;
    }
    pending_ = Listing{};
    // Set before the results are looked at, since a request that could not be sent counts as done
    // at once. If one fails, the count goes from 3 to 2 and the two answers bring it to 0.
    pendingParts_ = 3;
    pa_operation* ops[] = {
        pa_context_get_server_info(context_, &PulseConnection::OnServerInfo, this),
        pa_context_get_source_info_list(context_, &PulseConnection::OnSourceInfo, this),
        pa_context_get_sink_info_list(context_, &PulseConnection::OnSinkInfo, this),
    };
    for (pa_operation* op : ops) {
        if (op != nullptr) {
            pa_operation_unref(op);
        } else {
            ListingPartDone();
        }
    }
}

void PulseConnection::OnServerInfo(pa_context* context, const pa_server_info* info, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    if (context != connection->context_) {
        return;
    }
    connection->Heard();
    // Without info the default names stay empty, and Build then takes the first device of each
    // list as the default.
    if (info != nullptr) {
        connection->pending_.serverName =
            textOf(info->server_name) + " " + textOf(info->server_version);
        connection->pending_.defaultSource = textOf(info->default_source_name);
        connection->pending_.defaultSink = textOf(info->default_sink_name);
    }
    connection->ListingPartDone();
}

template <typename Info>
void PulseConnection::OnDeviceInfo(pa_context* context, const Info* info, int eol, void* self,
                                   std::vector<Device> Listing::*devices) {
    auto* connection = static_cast<PulseConnection*>(self);
    if (context != connection->context_) {
        return;
    }
    connection->Heard();
    // The library calls once per device with eol 0, then once more with a nonzero eol, for the end
    // or for an error. Either way the part counts as done exactly once.
    if (eol != 0) {
        connection->ListingPartDone();
        return;
    }
    if (info != nullptr && info->name != nullptr) {
        (connection->pending_.*devices)
            .push_back({info->name, textOf(info->description), info->sample_spec.channels});
    }
}

void PulseConnection::OnSourceInfo(pa_context* context, const pa_source_info* info, int eol,
                                   void* self) {
    OnDeviceInfo(context, info, eol, self, &Listing::sources);
}

void PulseConnection::OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol,
                                 void* self) {
    OnDeviceInfo(context, info, eol, self, &Listing::sinks);
}

void PulseConnection::ListingPartDone() {
    // The count drops only while it is positive, and the lists are published by the part that
    // takes it from 1 to 0.
    if (pendingParts_ <= 0 || --pendingParts_ > 0) {
        return;
    }
    Publish();
    // However many changes came during the listing, one more listing covers them. The flag is
    // cleared first, so that listing starts with a clean slate.
    if (std::exchange(refreshAgain_, false)) {
        Refresh();
    }
}

// Called with mutex_ held, as it may add to the number maps that Resolve reads.
std::vector<DeviceInfo> PulseConnection::Build(Direction direction,
                                               const std::vector<Device>& devices,
                                               const std::string& defaultKey) {
    const bool input = direction == Direction::Input;
    std::map<std::string, int>& ids = input ? inputIds_ : outputIds_;
    std::vector<DeviceInfo> list;
    if (devices.empty()) {
        return list;
    }
    // The server's default first, then the others in the server's order.
    std::vector<const Device*> ordered;
    // With devices a, b, c and default b the order becomes b, a, c. If no name matches, the
    // server's first device stays in front and stands for the default.
    for (const Device& device : devices) {
        if (device.key == defaultKey) {
            ordered.insert(ordered.begin(), &device);
        } else {
            ordered.push_back(&device);
        }
    }
    const Device& standard = *ordered.front();
    // An extra entry: the default device appears here and again below under its own number, so
    // three devices give four entries.
    list.emplace_back(kDefaultDevice,
                      "Default device (" +
                          (standard.description.empty() ? standard.key : standard.description) +
                          ")",
                      standard.channels, input ? kDefaultSourceKey : kDefaultSinkKey);
    for (const Device* device : ordered) {
        auto found = ids.find(device->key);
        if (found == ids.end()) {
            // The size is taken before the insertion, so numbers run 0, 1, 2 and so on. Names are
            // never erased, hence a number is never given to a second device.
            found = ids.emplace(device->key, static_cast<int>(ids.size())).first;
        }
        list.emplace_back(found->second,
                          device->description.empty() ? device->key : device->description,
                          device->channels, device->key);
    }
    return list;
}

void PulseConnection::Publish() {
    {
        const std::lock_guard lock(mutex_);
        serverName_ = pending_.serverName;
        inputs_ = Build(Direction::Input, pending_.sources, pending_.defaultSource);
        outputs_ = Build(Direction::Output, pending_.sinks, pending_.defaultSink);
    }
    // Set before Wake, so the constructor's wait finds it true. mutex_ is already released, which
    // lets the listener call Devices() without a deadlock.
    listed_ = true;
    Wake();
    Notify();
}

void PulseConnection::Notify() {
    // Called under the listener's own lock, so that once SetListener has
    // replaced a listener, the old one is never called again.
    const std::lock_guard lock(listenerMutex_);
    // Empty during the constructor's first listing, before anyone could set a listener.
    if (listener_) {
        listener_();
    }
}

std::string PulseConnection::ServerName() const {
    const std::lock_guard lock(mutex_);
    return serverName_;
}

std::vector<DeviceInfo> PulseConnection::Devices(Direction direction) const {
    const std::lock_guard lock(mutex_);
    return direction == Direction::Input ? inputs_ : outputs_;
}

PulseConnection::Resolved PulseConnection::Resolve(Direction direction, int id) const {
    const std::lock_guard lock(mutex_);
    const std::vector<DeviceInfo>& list = direction == Direction::Input ? inputs_ : outputs_;
    Resolved resolved;
    if (id == kDefaultDevice) {
        resolved.known = true;
        resolved.listed = !list.empty();
        return resolved;
    }
    const std::map<std::string, int>& ids = direction == Direction::Input ? inputIds_ : outputIds_;
    // The map is keyed by name, so the number is searched for. A device that was unplugged is
    // still found here, with its key, but with listed false.
    for (const auto& [key, number] : ids) {
        if (number == id) {
            resolved.known = true;
            resolved.key = key;
            resolved.listed = std::any_of(list.begin(), list.end(), [&](const DeviceInfo& device) {
                return device.id == id;
            });
            break;
        }
    }
    return resolved;
}

pa_sample_spec PulseConnection::SampleSpecOf(const WaveFormat& format, const char* direction) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = format.bitsPerSample == 16   ? PA_SAMPLE_S16LE
                          : format.bitsPerSample == 24 ? PA_SAMPLE_S24LE
                          : format.bitsPerSample == 8  ? PA_SAMPLE_U8
                                                       : PA_SAMPLE_INVALID;
    // Clamped before narrowing, so that nothing wraps into a plausible value: 300 channels would
    // become 44. A negative rate becomes 0, which the validity check refuses.
    sampleFormat.rate = static_cast<std::uint32_t>(std::max(format.sampleRate, 0));
    sampleFormat.channels = static_cast<std::uint8_t>(std::clamp(format.channels, 0, 255));
    if (format.channels < 1 || format.channels > static_cast<int>(PA_CHANNELS_MAX) ||
        pa_sample_spec_valid(&sampleFormat) == 0) {
        throw WaveError(std::string("The ") + direction + " device refuses the format (" +
                        std::to_string(format.sampleRate) + " Hz, " +
                        std::to_string(format.bitsPerSample) + " bit, " +
                        std::to_string(format.channels) +
                        (format.channels == 1 ? " channel" : " channels") +
                        "): only 8, 16 or 24 bit PCM can be used");
    }
    return sampleFormat;
}

void PulseConnection::WaitUntilReady(const char* direction, const bool& ready, const bool& failed,
                                     std::chrono::milliseconds answerWithin) {
    WaitUntil([&] { return ready || failed; }, std::chrono::steady_clock::now() + answerWithin);
    // Tested before failed: a stream that became ready and then failed counts as opened, and its
    // loss is left to the stream's own handling.
    if (ready) {
        return;
    }
    if (failed) {
        throw WaveError(std::string("The ") + direction +
                        " device is busy or not available: " + LastError());
    }
    // Neither flag was set, so the time ran out. A failure above is an answer and leaves no mark.
    MarkNotAnswering();
    throw WaveError(std::string("The ") + direction +
                    " device is not answering: the sound server does not respond");
}

void PulseConnection::SetListener(std::function<void()> listener) {
    // Waits for a listener call in progress to finish before replacing it.
    const std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

} // namespace kavoth::audio
