#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tcp/TLmStack.h"

namespace lumarind {

enum class TLmStatus {
    hsResolving,
    hsConnecting,
    hsConnected,
    hsDisconnecting,
    hsDisconnected,
    hsStatusText,
    ftpTransfer,
    ftpReady,
    ftpAborted,
};

enum class TWorkMode { wmRead, wmWrite };

class TLmComponent;

using TLmStatusEvent = std::function<void(TLmComponent& sender, TLmStatus status, const std::string& statusText)>;
using TWorkBeginEvent = std::function<void(TLmComponent& sender, TWorkMode workMode, std::int64_t workCountMax)>;
using TWorkEvent = std::function<void(TLmComponent& sender, TWorkMode workMode, std::int64_t workCount)>;
using TWorkEndEvent = std::function<void(TLmComponent& sender, TWorkMode workMode)>;

// Base of the layer's components: keeps the shared socket stack alive and
// carries the status and progress events. Not thread-safe: the events run on
// the thread that does the work.
class TLmComponent {
public:
    TLmComponent() = default;
    virtual ~TLmComponent() = default;
    TLmComponent(const TLmComponent&) = delete;
    TLmComponent& operator=(const TLmComponent&) = delete;

    TLmStatusEvent OnStatus;
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;

    // Progress is reported only for the outermost BeginWork/EndWork pair of a
    // mode; nested pairs just count.
    virtual void BeginWork(TWorkMode mode, std::int64_t expectedTotal = 0);
    virtual void DoWork(TWorkMode mode, std::int64_t count);
    virtual void EndWork(TWorkMode mode);

    TLmStack& Stack() const { return stackUser_.Stack(); }

protected:
    // Raises OnStatus with the status text filled with `argument`.
    void DoStatus(TLmStatus status, std::string_view argument = {});

private:
    struct WorkState {
        int nesting = 0;
        std::int64_t expectedTotal = 0;
        std::int64_t runningTotal = 0;
    };
    WorkState& Work(TWorkMode mode) { return work_[static_cast<std::size_t>(mode)]; }

    TLmStackUser stackUser_;
    std::array<WorkState, 2> work_{};
};

}  // namespace lumarind
