// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_GALLERY_THUMBLOADER_H
#define VEZ_APP_GALLERY_THUMBLOADER_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/image.h>

// One finished thumbnail, or the reason there is none.
struct ThumbResult {
    int index = -1;
    int size = 0;
    bool ok = false;
    wxImage image;
    std::string reason;
};

// Decodes thumbnails on worker threads. The window says which rows it wants now, most
// wanted first, and that list replaces the previous one, so rows scrolled past are never
// decoded; finished thumbnails wait until the window takes them.
class ThumbLoader {
public:
    // Runs on a worker; true with the thumbnail, false with the reason.
    using Decode = std::function<bool(int index, int size, wxImage& thumbnail, std::string& reason)>;
    // Called on a worker when results begin to wait: the window's wake-up.
    using Notify = std::function<void()>;

    ThumbLoader(unsigned threads, Decode decode, Notify notify);
    ~ThumbLoader();
    ThumbLoader(const ThumbLoader&) = delete;
    ThumbLoader& operator=(const ThumbLoader&) = delete;

    // The rows wanted now at `size`, in order; rows already being decoded or waiting to
    // be taken are not asked for twice.
    void Want(const std::vector<int>& indices, int size);
    // Up to `most` finished thumbnails, oldest first.
    std::vector<ThumbResult> Take(size_t most);
    // Whether a row is queued, being decoded or waiting to be taken.
    bool Pending(int index) const;
    // Drops every wanted row and waiting result; a decode in progress is thrown away when
    // it ends. With `wait`, returns only once no decode runs: the table may then change.
    void Forget(bool wait);

private:
    void work();

    Decode decode;
    Notify notify;
    mutable std::mutex lock;
    std::condition_variable wake;   // workers: rows wanted, or stop
    std::condition_variable idle;   // Forget(wait): no decode running
    std::deque<int> queue;
    int queueSize = 0;
    std::set<int> running;          // rows being decoded
    std::vector<ThumbResult> done;
    std::set<int> doneRows;
    uint64_t generation = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};

#endif
