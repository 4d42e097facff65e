/*
 * Runs queued jobs in order on one worker thread per queue, and lets a replaceable factory decide
 * which kind of queue make() returns. dispatch() appends under the mutex and wakes the worker,
 * which takes one job at a time; the destructor raises the stop flag under the same mutex and
 * joins.
 */
#include "platform/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tevra {

namespace {
std::mutex g_factoryMutex;
SerialQueue::Factory g_factory;
}  // namespace

std::unique_ptr<SerialQueue> SerialQueue::make(const std::string& name) {
    std::lock_guard lock(g_factoryMutex);
    // Called with the mutex held, so a factory must not call make() or setFactory() itself.
    if (g_factory) return g_factory(name);
    return std::make_unique<ThreadSerialQueue>(name);
}

void SerialQueue::setFactory(Factory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

struct ThreadSerialQueue::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread worker;

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                // Checked before the jobs, so stopping wins over whatever is still queued.
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the lock, so other threads, and the job itself, can dispatch meanwhile.
            job();
        }
    }
};

ThreadSerialQueue::ThreadSerialQueue(std::string name) : m_name(std::move(name)), m_impl(std::make_unique<Impl>()) {
    // The raw pointer stays valid because the destructor joins the worker before m_impl is
    // released.
    m_impl->worker = std::thread([impl = m_impl.get()] { impl->run(); });
    // Thread names are limited to 15 bytes; keep the tail, which is the distinctive part.
    const std::string shortName = m_name.size() > 15 ? m_name.substr(m_name.size() - 15) : m_name;
    pthread_setname_np(m_impl->worker.native_handle(), shortName.c_str());
}

ThreadSerialQueue::~ThreadSerialQueue() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
        m_impl->jobs.clear();
    }
    m_impl->wake.notify_all();
    m_impl->worker.join();
}

void ThreadSerialQueue::dispatch(Job job) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->jobs.push_back(std::move(job));
    }
    m_impl->wake.notify_one();
}

}  // namespace tevra
