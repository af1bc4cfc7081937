#pragma once

#include <memory>
#include <mutex>

#include "album/AlbumSettings.h"

namespace lumarind {

// The settings as connection threads see them: one consistent copy per
// request, taken while the window thread may be changing the fields.
class SettingsSnapshot {
public:
    explicit SettingsSnapshot(const AlbumSettings& settings = {}) : current_(std::make_shared<AlbumSettings>(settings)) {}

    std::shared_ptr<const AlbumSettings> Current() const
    {
        const std::lock_guard guard(lock_);
        return current_;
    }

    void Publish(const AlbumSettings& settings)
    {
        auto next = std::make_shared<const AlbumSettings>(settings);
        const std::lock_guard guard(lock_);
        current_ = std::move(next);
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<const AlbumSettings> current_;
};

}  // namespace lumarind
