/*
 * Worker threads claim frame numbers from a shared counter, prepare them outside the lock and
 * record each finished frame in its slot, where the consumer waits for it. One mutex guards the
 * counters, slots and failure, and one condition variable announces their changes. The consumer
 * must release frames in ascending order, since the last release sets how far ahead workers may
 * go.
 */
#include "frames_ahead.hpp"

#include <algorithm>
#include <new>

namespace capture {

framesAhead::framesAhead(long total, int slots, preparer prepare, int workerCount)
    : total(total), slots(slots), prepare(std::move(prepare)), held(std::size_t(slots), -1) {
    if (workerCount <= 0) workerCount = workersFor(slots);
    try {
        for (int i = 0; i < workerCount; ++i) workers.emplace_back([this, i] { work(i); });
    } catch (...) {
        stop();  // a worker left running would end the program when its std::thread goes
        throw;
    }
}

int framesAhead::cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

int framesAhead::workersFor(int slots) { return std::min(cores(), slots); }

framesAhead::~framesAhead() { stop(); }

void framesAhead::stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers) worker.join();
}

void framesAhead::work(int worker) {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        // With 4 slots and released at 2, frames up to 5 may start; frame 6 would overwrite slot 2
        // while frame 2 may still be in use.
        changed.wait(guard, [&] { return stopping || nextToPrepare >= total || nextToPrepare < released + slots; });
        if (stopping || nextToPrepare >= total) return;
        long frame = nextToPrepare++;
        int slot = int(frame % slots);
        guard.unlock();
        failure failed;
        try {
            failed = prepare(frame, slot, worker);
        } catch (const std::bad_alloc&) {  // escaping a thread, it would end the program
            failed = failure("out of memory");
        }
        guard.lock();
        if (failed) {
            // Several workers can fail before they see the stop; the first to get the lock sets
            // the reason.
            if (!why) why = failed;
            stopping = true;
        } else {
            held[std::size_t(slot)] = frame;
        }
        changed.notify_all();
    }
}

int framesAhead::take(long frame) {
    int slot = int(frame % slots);
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return stopping || held[std::size_t(slot)] == frame; });
    // A frame already prepared is still handed out after a stop; -1 means it was not ready.
    return held[std::size_t(slot)] == frame ? slot : -1;
}

void framesAhead::release(long frame) {
    {
        std::lock_guard<std::mutex> guard(lock);
        held[std::size_t(frame % slots)] = -1;
        released = frame + 1;
    }
    changed.notify_all();
}

failure framesAhead::failed() {
    std::lock_guard<std::mutex> guard(lock);
    return why;
}

}  // namespace capture
