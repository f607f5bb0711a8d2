#pragma once

#include <QLabel>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace zd::card_preview {

// One attack or defence value of a damage type: its symbol, "slash: 2" and, for an attack the
// basic attack may use, " (Range 3)". Attacks are red, defences blue.
class ManifestChip : public QLabel {
    Q_OBJECT
public:
    ManifestChip(const std::string& type, int64_t value, bool attack, std::optional<int64_t> range,
                 QWidget* parent = nullptr);

    static QString getManifestIcon(const std::string& type);
    static QString chipText(const std::string& type, int64_t value, std::optional<int64_t> range);
};

} // namespace zd::card_preview
