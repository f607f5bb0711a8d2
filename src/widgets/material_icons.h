#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

class QIcon;
class QPainter;
class QPainterPath;

namespace zd {

// Glyphs of the Material Icons font (installed from the Debian package), by the name the icon
// carries in that font. Every screen draws its icons from this one table.
namespace MaterialIcons {

inline constexpr char16_t arrowForwardIos = 0xE5E1; // a slim forward chevron
inline constexpr char16_t arrowUpward = 0xE5D8;
inline constexpr char16_t autoAwesome = 0xE65F;  // sparkles
inline constexpr char16_t autoFixHigh = 0xE663;  // a magic wand
inline constexpr char16_t autoStories = 0xE666;  // an open book
inline constexpr char16_t backHand = 0xE764;     // a raised hand
inline constexpr char16_t bolt = 0xEA0B;         // a lightning bolt
inline constexpr char16_t book = 0xE865;         // a closed book
inline constexpr char16_t bugReport = 0xE868;    // an insect
inline constexpr char16_t cellTower = 0xEBBA;    // a signal tower
inline constexpr char16_t chevronLeft = 0xE5CB;  // a backward chevron
inline constexpr char16_t chevronRight = 0xE5CC; // a forward chevron
inline constexpr char16_t cloud = 0xE2BD;
inline constexpr char16_t contentCut = 0xE14E; // scissors
inline constexpr char16_t darkMode = 0xE51C;   // a crescent
inline constexpr char16_t dashboard = 0xE871;
inline constexpr char16_t diamond = 0xEAD5;
inline constexpr char16_t gavel = 0xE90E;         // a judge's hammer
inline constexpr char16_t grade = 0xE885;         // a star
inline constexpr char16_t fitnessCenter = 0xEB43; // a dumbbell
inline constexpr char16_t flashOn = 0xE3E7;       // a lightning flash
inline constexpr char16_t favorite = 0xE87D;      // a heart
inline constexpr char16_t helpOutline = 0xE8FD;   // a question mark in a circle
inline constexpr char16_t home = 0xE88A;
inline constexpr char16_t inventory2 = 0xE1A1; // a storage box
inline constexpr char16_t lan = 0xEB2F;
inline constexpr char16_t localDrink = 0xE544;          // a glass                 // a local network
inline constexpr char16_t localFireDepartment = 0xEF55; // a flame
inline constexpr char16_t militaryTech = 0xEA3F;        // a medal on a ribbon
inline constexpr char16_t musicNote = 0xE405;
inline constexpr char16_t musicOff = 0xE440;        // a crossed-out music note
inline constexpr char16_t nightlightRound = 0xEF5E; // a crescent moon
inline constexpr char16_t person = 0xE7FD;
inline constexpr char16_t personOutline = 0xE7FF;
inline constexpr char16_t psychology = 0xEA4A;  // a head with a gear
inline constexpr char16_t publicGlobe = 0xE80B; // "public": a globe
inline constexpr char16_t science = 0xEA4B;     // a flask
inline constexpr char16_t settings = 0xE8B8;    // a gear
inline constexpr char16_t shield = 0xE9E0;
inline constexpr char16_t smartToy = 0xF06C;      // a robot
inline constexpr char16_t sportsMma = 0xEA2C;     // a boxing glove
inline constexpr char16_t sportsEsports = 0xEA28; // a game controller
inline constexpr char16_t stars = 0xE8D0;         // a star in a circle
inline constexpr char16_t style = 0xE41D;         // stacked cards
inline constexpr char16_t volumeOff = 0xE04F;     // a crossed-out speaker
inline constexpr char16_t volumeUp = 0xE050;      // a speaker
inline constexpr char16_t wbSunny = 0xE430;       // a sun

inline constexpr char16_t accountCircle = 0xE853;
inline constexpr char16_t aspectRatio = 0xE85B;
inline constexpr char16_t brush = 0xE3AE;
inline constexpr char16_t castle = 0xEAB1;
inline constexpr char16_t category = 0xE574; // shapes
inline constexpr char16_t check = 0xE5CA;
inline constexpr char16_t code = 0xE86F;
inline constexpr char16_t copyright = 0xE90C; // a circled C
inline constexpr char16_t directionsWalk = 0xE536;
inline constexpr char16_t equalizer = 0xE01D;
inline constexpr char16_t fullscreen = 0xE5D0;
inline constexpr char16_t fullscreenExit = 0xE5D1;
inline constexpr char16_t gamepad = 0xE30F;
inline constexpr char16_t gpsFixed = 0xE1B3; // a crosshair
inline constexpr char16_t highQuality = 0xE024;
inline constexpr char16_t info = 0xE88E;
inline constexpr char16_t keyboard = 0xE312;
inline constexpr char16_t logout = 0xE9BA;
inline constexpr char16_t mouse = 0xE323;
inline constexpr char16_t playArrow = 0xE037;
inline constexpr char16_t refresh = 0xE5D5;
inline constexpr char16_t save = 0xE161;
inline constexpr char16_t screenRotation = 0xE1C1;
inline constexpr char16_t square = 0xEB36;
inline constexpr char16_t star = 0xE838;
inline constexpr char16_t swapHoriz = 0xE8D4;
inline constexpr char16_t swapVert = 0xE8D5;
inline constexpr char16_t tune = 0xE429;
inline constexpr char16_t viewCompact = 0xE42B;

inline constexpr char16_t accountBalance = 0xE84F; // a columned building
inline constexpr char16_t allInclusive = 0xEB3D;   // an infinity loop
inline constexpr char16_t anchor = 0xF1CD;
inline constexpr char16_t close = 0xE5CD; // a cross
inline constexpr char16_t deleteOutline = 0xE92E;
inline constexpr char16_t hardware = 0xEA59; // a hammer
inline constexpr char16_t link = 0xE157;
inline constexpr char16_t myLocation = 0xE55C; // a target with a centre dot
inline constexpr char16_t park = 0xEA63;       // a tree
inline constexpr char16_t terrain = 0xE564;    // mountains
inline constexpr char16_t water = 0xF084;      // waves

inline constexpr char16_t arrowDownward = 0xE5DB;
inline constexpr char16_t groupRemove = 0xE7AD; // people with a minus sign
inline constexpr char16_t offlineBolt = 0xE932; // a bolt in a circle
inline constexpr char16_t visibility = 0xE8F4;  // an eye
inline constexpr char16_t warning = 0xE002;     // a triangle with an exclamation mark

inline constexpr char16_t electricBolt = 0xEC1C;      // a jagged bolt
inline constexpr char16_t emojiEvents = 0xEA23;       // a trophy
inline constexpr char16_t gridOn = 0xE3EC;            // a grid
inline constexpr char16_t history = 0xE889;           // a clock with a circular arrow
inline constexpr char16_t openWith = 0xE89F;          // four-way arrows
inline constexpr char16_t personAdd = 0xE7FE;         // a person with a plus sign
inline constexpr char16_t skipNext = 0xE044;          // a skip-forward mark
inline constexpr char16_t speed = 0xE9E4;             // a speed gauge
inline constexpr char16_t sportsMartialArts = 0xEAE9; // a martial-arts figure
inline constexpr char16_t waterDrop = 0xE798;         // a water drop
inline constexpr char16_t addCard = 0xEB86;           // a card with a plus sign
inline constexpr char16_t arrowBack = 0xE5C4;
inline constexpr char16_t casino = 0xEB40;                    // a die
inline constexpr char16_t deleteBin = 0xE872;                 // "delete": a bin
inline constexpr char16_t handshake = 0xEBCB;                 // clasped hands
inline constexpr char16_t infoOutline = 0xE88F;               // an "i" in a ring
inline constexpr char16_t sentimentVeryDissatisfied = 0xE814; // a sad face
inline constexpr char16_t touchApp = 0xE913;                  // a hand tapping
inline constexpr char16_t checkCircle = 0xE86C;               // a tick in a circle
inline constexpr char16_t error = 0xE000;                     // an exclamation mark in a circle

// The player panels: the gold coin and the scrap pile's unknown kind.
inline constexpr char16_t monetizationOn = 0xE263; // a coin with a dollar sign
inline constexpr char16_t help = 0xE887;           // a question mark in a filled circle

// The match's intro, card activation and result overlays.
inline constexpr char16_t addCircle = 0xE147;    // a plus sign in a circle
inline constexpr char16_t cancel = 0xE5C9;       // a cross in a circle
inline constexpr char16_t contentCopy = 0xE14D;  // two stacked pages
inline constexpr char16_t expandMore = 0xE5CF;   // a downward chevron
inline constexpr char16_t gridView = 0xE9B0;     // a grid of four squares
inline constexpr char16_t image = 0xE3F4;        // a framed landscape
inline constexpr char16_t layers = 0xE53B;       // stacked sheets
inline constexpr char16_t locationOn = 0xE0C8;   // a map pin
inline constexpr char16_t remove = 0xE15B;       // a minus sign
inline constexpr char16_t replay = 0xE042;       // a circular arrow
inline constexpr char16_t trendingDown = 0xE8E3; // a falling line
inline constexpr char16_t trendingUp = 0xE8E5;   // a rising line

// The deck builder's card browser.
inline constexpr char16_t arrowDropDown = 0xE5C5; // a small downward triangle
inline constexpr char16_t clearAll = 0xE0B8;      // three staggered lines
inline constexpr char16_t search = 0xE8B6;        // a magnifying glass
inline constexpr char16_t searchOff = 0xEA76;     // a crossed-out magnifying glass

// The card preview.
inline constexpr char16_t add = 0xE145;        // a plus sign
inline constexpr char16_t loop = 0xE028;       // a circular arrow
inline constexpr char16_t starBorder = 0xE83A; // an outlined star

// The computer-against-computer screen.
inline constexpr char16_t pause = 0xE034;   // two upright bars
inline constexpr char16_t shuffle = 0xE043; // two crossing arrows

// The online bot test's panel.
inline constexpr char16_t stop = 0xE047; // a filled square

// The world map's heads-up display.
inline constexpr char16_t backpack = 0xF19C;      // a rucksack
inline constexpr char16_t calendarToday = 0xE935; // a calendar page
inline constexpr char16_t menu = 0xE5D2;          // three bars
inline constexpr char16_t payments = 0xEF63;      // a banknote
inline constexpr char16_t schedule = 0xE8B5;      // a clock face

// The scenario browser's tags.
inline constexpr char16_t groups = 0xF233; // three people

// The networked match's action panel.
inline constexpr char16_t exitToApp = 0xE879; // an arrow leaving a box

// The story's dialogue box and its character portraits.
inline constexpr char16_t keyboardArrowDown = 0xE313;      // a downward arrowhead
inline constexpr char16_t localFlorist = 0xE545;           // a flower
inline constexpr char16_t sentimentVerySatisfied = 0xE815; // a laughing face

// The deck panel and the deck builder screen.
inline constexpr char16_t barChart = 0xE26B;             // three bars
inline constexpr char16_t cleaningServices = 0xF0FF;     // a broom
inline constexpr char16_t folderOpen = 0xE2C8;           // an open folder
inline constexpr char16_t inbox = 0xE156;                // an empty tray
inline constexpr char16_t listBulleted = 0xE896;         // "list": three lines with dots
inline constexpr char16_t noteAdd = 0xE89C;              // a page with a plus sign
inline constexpr char16_t questionMark = 0xEB8B;         // a bare question mark
inline constexpr char16_t radioButtonUnchecked = 0xE836; // an empty circle
inline constexpr char16_t removeCircleOutline = 0xE15D;  // a minus sign in a ring
inline constexpr char16_t saveAs = 0xEB60;               // a disk with a pen

// The story's episode list and its demo footer.
inline constexpr char16_t cardGiftcard = 0xE8F6; // a wrapped present
inline constexpr char16_t leaderboard = 0xF20C;  // three podium bars
inline constexpr char16_t lock = 0xE897;         // a padlock
inline constexpr char16_t map = 0xE55B;          // a folded map
inline constexpr char16_t moreVert = 0xE5D4;     // three dots, one above the other
inline constexpr char16_t people = 0xE7FB;       // two people
inline constexpr char16_t playCircle = 0xE1C4;   // a play mark in a circle
inline constexpr char16_t sync = 0xE627;         // two chasing arrows
inline constexpr char16_t wifi = 0xE63E;
inline constexpr char16_t wifiOff = 0xE648; // a crossed-out Wi-Fi fan

// The online lobby browser.
inline constexpr char16_t meetingRoom = 0xEB4F; // an open door

// The online login form.
inline constexpr char16_t lockOutline = 0xE899;   // an outlined padlock
inline constexpr char16_t mail = 0xE158;          // an envelope
inline constexpr char16_t visibilityOff = 0xE8F5; // a crossed-out eye

inline constexpr const char* kFamily = "Material Icons";

// The one icon the font lacks, drawn as the stroked outline of inventory_2.
inline constexpr std::string_view kInventory2Outlined = "inventory_2_outlined";

// The glyph of an icon by the name it carries in the font ("auto_fix_high"); nothing for a
// name outside the table (and for inventory_2_outlined, which has no glyph of its own).
std::optional<char16_t> glyphNamed(std::string_view name);
// Every name glyphNamed knows, in the table's order.
std::vector<std::string_view> glyphNames();

// Draws the icon of that name centred in box; a name outside the table draws help_outline.
void paintNamed(QPainter& painter, std::string_view name, const QRectF& box, double pixelSize, const QColor& color);

// The icon font at a pixel size (an icon fills a square of that size).
QFont font(double pixelSize);

// Draws the glyph centred in box, at a pixel size, in a colour.
void paint(QPainter& painter, char16_t glyph, const QRectF& box, double pixelSize, const QColor& color);

// The glyph as a button icon of size × size, in color; with a disabled color, a disabled button
// shows it in that colour.
QIcon icon(char16_t glyph, int size, const QColor& color, std::optional<QColor> disabledColor = std::nullopt);

// The outline of one icon filling the square of the given size whose top-left corner is at.
QPainterPath path(char16_t glyph, double size, QPointF topLeft);

} // namespace MaterialIcons

} // namespace zd
