#pragma once

// A list of shared immutable story records. The playback queues copy the pointers instead of the
// records, and a screen can tell one beat from another by identity; two lists are still equal
// when their records are equal, so a record read back from what its writer wrote equals the
// original.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace zd {

template <typename T> class SharedRecordList : public std::vector<std::shared_ptr<const T>> {
public:
    using Base = std::vector<std::shared_ptr<const T>>;
    using Base::Base;
    SharedRecordList() = default;
    SharedRecordList(Base records) : Base(std::move(records)) {}

    // Shares a new record made from the value.
    void add(T record) { this->push_back(std::make_shared<const T>(std::move(record))); }

    friend bool operator==(const SharedRecordList& a, const SharedRecordList& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto& left = a[i];
            const auto& right = b[i];
            if (left == right) {
                continue;
            }
            if (!left || !right || !(*left == *right)) {
                return false;
            }
        }
        return true;
    }
};

} // namespace zd
