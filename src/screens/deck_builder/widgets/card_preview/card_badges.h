#pragma once

// The badges under the card preview's name: the card's type, its subtype, its karma and the suit
// of its stats. Each is a plain-text pill in a colour that codes the value.

#include <QLabel>
#include <QRgb>
#include <QString>

#include <string>

namespace zd::card_preview {

class TypeBadge : public QLabel {
    Q_OBJECT
public:
    explicit TypeBadge(const std::string& type, QWidget* parent = nullptr);
    // "UNIT", "SPELL", "SOCKET" (a "zerith_socket" only), "ITEM" (also "equipment"), else the
    // type upper-cased.
    static QString typeLabel(const std::string& type);
    static QRgb typeColor(const std::string& type);
};

class SubtypeBadge : public QLabel {
    Q_OBJECT
public:
    explicit SubtypeBadge(const std::string& subtype, QWidget* parent = nullptr);
    // The first character upper-cased, the rest as written.
    static QString formatSubtype(const std::string& subtype);
};

class KarmaBadge : public QLabel {
    Q_OBJECT
public:
    explicit KarmaBadge(const std::string& karma, QWidget* parent = nullptr);
    // "☀️", "🌙", else the scales "⚖️" (also for karma outside the three).
    static QString karmaSymbol(const std::string& karma);
};

class SuitBadge : public QLabel {
    Q_OBJECT
public:
    explicit SuitBadge(const std::string& suit, QWidget* parent = nullptr);
};

} // namespace zd::card_preview
