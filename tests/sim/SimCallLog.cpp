/*
 * Records simulated calls and decides which of them are refused. Enter logs the call, then returns
 * true if a refusal set by Refuse applies to that name, so Count includes refused calls as well.
 * One mutex guards the log, the counters and the pending refusals.
 */
#include "SimCallLog.h"

#include <utility>

namespace smssim {

bool SimCallLog::Enter(const std::string& name, std::vector<int> args) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(SimCall{name, std::move(args)});
    ++m_counts[name];
    auto it = m_refusals.find(name);
    if (it == m_refusals.end()) return false;
    // A positive number counts down and its entry goes at zero: after Refuse(name, 2) two calls
    // are refused and the third passes. The stored -1 is never decremented, so it refuses until
    // Allow, AllowAll or another Refuse changes it.
    if (it->second > 0 && --it->second == 0) m_refusals.erase(it);
    ++m_refused[name];
    return true;
}

void SimCallLog::Refuse(const std::string& name, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (times == 0)
        m_refusals.erase(name);
    else
        m_refusals[name] = times < 0 ? -1 : times;
}

void SimCallLog::Allow(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusals.erase(name);
}

void SimCallLog::AllowAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusals.clear();
}

int SimCallLog::RefusalsLeft(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_refusals.find(name);
    return it == m_refusals.end() ? 0 : it->second;
}

std::vector<SimCall> SimCallLog::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<SimCall> SimCallLog::Calls(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SimCall> out;
    for (const SimCall& c : m_calls)
        if (c.name == name) out.push_back(c);
    return out;
}

int SimCallLog::Count(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counts.find(name);
    return it == m_counts.end() ? 0 : it->second;
}

int SimCallLog::Refused(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_refused.find(name);
    return it == m_refused.end() ? 0 : it->second;
}

// Pending refusals survive this; AllowAll drops them.
void SimCallLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_counts.clear();
    m_refused.clear();
}

}  // namespace smssim
