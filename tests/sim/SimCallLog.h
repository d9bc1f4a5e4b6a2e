#pragma once
// Record of the calls made on the simulated services, and the scripted refusals of them.
// Thread-safe.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace smssim {

struct SimCall {
    std::string name;       // operation name, e.g. "SMSReadMsg", "Net.RegQuenloEvent"
    std::vector<int> args;  // its integer arguments in order (memory, index, flag, ...)
};

class SimCallLog {
public:
    // Records the call and answers whether it is to be refused (consuming one refusal).
    bool Enter(const std::string& name, std::vector<int> args = {});

    // The next `times` calls of name fail; a negative count refuses until Allow.
    void Refuse(const std::string& name, int times = -1);
    void Allow(const std::string& name);
    void AllowAll();
    // Refusals left for name (-1: until Allow).
    int RefusalsLeft(const std::string& name) const;

    std::vector<SimCall> Calls() const;
    std::vector<SimCall> Calls(const std::string& name) const;
    int Count(const std::string& name) const;
    int Refused(const std::string& name) const;  // calls of name that were refused
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<SimCall> m_calls;
    std::map<std::string, int> m_counts;
    std::map<std::string, int> m_refusals;
    std::map<std::string, int> m_refused;
};

}  // namespace smssim
