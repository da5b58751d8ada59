// frames_ahead — frames prepared on every core, handed to one consumer in order.
//
//     framesAhead ahead(total, slots, [&](long k, int slot, int worker) { ...fill slot...; return failure(); });
//     for (long k = 0; k < total; ++k) {
//         int slot = ahead.take(k);           // waits until frame k is ready; -1 after a failure
//         ...use the slot...
//         ahead.release(k);                   // the slot may take frame k + slots
//     }
//     failure f = ahead.failed();             // the first prepare() that failed, or none
//
// Each frame of the piece is a pure function of its time, so any worker may draw any frame; slot k %
// slots holds frame k, and no worker runs more than `slots` frames ahead of the consumer. Workers are
// as many as the machine has cores (at most `slots`), numbered from 0, so each may keep tools of its
// own; the destructor stops and joins them. A caller whose workers each hold a large buffer may ask for
// fewer of them. A worker that cannot start throws std::system_error from the constructor (after
// joining those that did); one that runs out of memory fails its frame.
#pragma once

#include "failure.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace capture {

class framesAhead {
public:
    using preparer = std::function<failure(long frame, int slot, int worker)>;

    framesAhead(long total, int slots, preparer prepare, int workers = 0);  // 0: workersFor(slots)
    static int cores();                // the machine's, at least 1
    static int workersFor(int slots);  // how many workers that many slots get by default: cores(), at most slots
    ~framesAhead();
    framesAhead(const framesAhead&) = delete;
    framesAhead& operator=(const framesAhead&) = delete;

    int take(long frame);
    void release(long frame);
    failure failed();

private:
    void work(int worker);
    void stop();  // tells the workers to stop and joins them

    long total;
    int slots;
    preparer prepare;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<long> held;  // the frame each slot holds ready, or -1
    long nextToPrepare = 0, released = 0;
    bool stopping = false;
    failure why;
    std::vector<std::thread> workers;
};

}  // namespace capture
