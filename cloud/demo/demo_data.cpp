/*
 * Builds the whole content of the demo deployment in memory from the tables below; writing it
 * anywhere is left to the caller. demoData() runs build() once, and build() gathers the business
 * units, master data, operators, saved buyers and taxpayers. The parts refer to each other by
 * plain strings: items name groups, groups name categories, printers list categories, business
 * units name a customer and a location, operators name business units and zones. No compiler
 * checks these links, so a renamed code has to be changed wherever it is used. Nothing depends on
 * the clock or on chance, so two runs give equal content.
 */
#include "cloud/demo/demo_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace cloud {
namespace {

// These ids become document ids in the store. A changed id makes the seeder write a new document
// and leaves the one under the old id where it is.
constexpr const char* kCompanyId = "demo-bregdeti";
// Also the key under which buildOperators puts the zone limits, so the business unit and the
// operators have to share this constant.
constexpr const char* kRestaurant = "restaurant";
constexpr const char* kBeachBar = "beach-bar";
// Both business units name this customer as their default, and buildMasterData creates the
// customer document under the same id.
constexpr const char* kDefaultCustomer = "KLIENT-PAKICE";

// The first three letters of the code become the prefix of the item codes, so they must differ
// between groups: KAF, FRE, BIR, VER, ALK, ANT, KRY, EMB. A new group starting with one of these
// would produce item codes that exist already.
struct GroupDef {
    const char* code;
    const char* description;
    // Must be one of the codes in categoryNames in buildMasterData, or the items point to a
    // category without a document.
    const char* category;
};

// Item groups in menu order, each with its item category (what the order slips route by).
constexpr GroupDef kGroups[] = {
    {"KAFE", "Kafe & çaj", "PIJE"},
    {"FRESKUESE", "Pije freskuese", "PIJE"},
    {"BIRRA", "Birra", "PIJE"},
    {"VERERA", "Verëra", "PIJE"},
    {"ALKOOLIKE", "Pije alkoolike & kokteje", "PIJE"},
    {"ANTIPASTA", "Antipasta & sallata", "KUZHINE"},
    {"KRYESORE", "Pjata kryesore", "KUZHINE"},
    {"EMBELSIRA", "Ëmbëlsira", "EMBELSIRA"},
};

// The row holds no item code: buildMasterData derives it from the row's position within its group.
// A new item therefore belongs at the end of its group, because one put in earlier shifts the
// codes of the rows after it. The rows of a group have to stay together.
struct ItemDef {
    // A code from kGroups; any other text gives the item the fallback category.
    const char* group;
    const char* description;
    int price;           // lek, menu price (price level "1")
    int caseQuantity;    // from this quantity level "1" is cheaper (0: no case price)
    // Read only when caseQuantity is above 0.
    int casePrice;
    // To take an item off the menu, set this to false and keep the row, so that the codes of its
    // neighbours stay as they are.
    bool active;
};

// 8 groups x 15 items. Menu prices in lek.
constexpr ItemDef kItems[] = {
    {"KAFE", "Espresso", 100, 0, 0, true},
    {"KAFE", "Kafe e dyfishtë", 150, 0, 0, true},
    {"KAFE", "Makiato", 120, 0, 0, true},
    {"KAFE", "Cappuccino", 180, 0, 0, true},
    {"KAFE", "Kafe latte", 200, 0, 0, true},
    {"KAFE", "Kafe turke", 120, 0, 0, true},
    {"KAFE", "Kafe me qumësht", 130, 0, 0, true},
    {"KAFE", "Freddo espresso", 250, 0, 0, true},
    {"KAFE", "Freddo cappuccino", 280, 0, 0, true},
    {"KAFE", "Frappé", 250, 0, 0, true},
    {"KAFE", "Çaj mali", 150, 0, 0, true},
    {"KAFE", "Çaj jeshil", 150, 0, 0, true},
    {"KAFE", "Çaj me limon & mjaltë", 150, 0, 0, true},
    {"KAFE", "Çokollatë e ngrohtë", 250, 0, 0, true},
    {"KAFE", "Salep", 200, 0, 0, false},  // winter only

    {"FRESKUESE", "Ujë natyral 0.5L", 80, 6, 70, true},
    {"FRESKUESE", "Ujë natyral 1.5L", 150, 6, 130, true},
    {"FRESKUESE", "Ujë me gaz 0.5L", 120, 6, 100, true},
    {"FRESKUESE", "Coca-Cola 330ml", 200, 0, 0, true},
    {"FRESKUESE", "Coca-Cola Zero 330ml", 200, 0, 0, true},
    {"FRESKUESE", "Fanta portokall 330ml", 200, 0, 0, true},
    {"FRESKUESE", "Sprite 330ml", 200, 0, 0, true},
    {"FRESKUESE", "Schweppes tonik 250ml", 200, 0, 0, true},
    {"FRESKUESE", "Lëng portokalli i shtrydhur", 350, 0, 0, true},
    {"FRESKUESE", "Lëng molle", 200, 0, 0, true},
    {"FRESKUESE", "Lëng pjeshke", 200, 0, 0, true},
    {"FRESKUESE", "Limonadë e freskët", 300, 0, 0, true},
    {"FRESKUESE", "Ice tea pjeshkë", 220, 0, 0, true},
    {"FRESKUESE", "Red Bull 250ml", 400, 0, 0, true},
    {"FRESKUESE", "Dhallë", 150, 0, 0, true},

    {"BIRRA", "Birra Korça 0.5L", 250, 6, 220, true},
    {"BIRRA", "Birra Tirana 0.33L", 200, 6, 180, true},
    {"BIRRA", "Birra Stela 0.5L", 250, 0, 0, true},
    {"BIRRA", "Birra Elbar 0.5L", 250, 0, 0, true},
    {"BIRRA", "Peroni 0.33L", 300, 6, 270, true},
    {"BIRRA", "Heineken 0.33L", 350, 0, 0, true},
    {"BIRRA", "Amstel 0.33L", 300, 0, 0, true},
    {"BIRRA", "Corona 0.355L", 450, 0, 0, true},
    {"BIRRA", "Stella Artois 0.33L", 350, 0, 0, true},
    {"BIRRA", "Paulaner Weissbier 0.5L", 550, 0, 0, true},
    {"BIRRA", "Guinness 0.44L", 550, 0, 0, true},
    {"BIRRA", "Birrë e hapur 0.3L", 200, 0, 0, true},
    {"BIRRA", "Birrë e hapur 0.5L", 300, 0, 0, true},
    {"BIRRA", "Radler limon 0.33L", 280, 0, 0, true},
    {"BIRRA", "Birrë pa alkool 0.33L", 280, 0, 0, true},

    {"VERERA", "Verë e kuqe shtëpie - gotë", 300, 0, 0, true},
    {"VERERA", "Verë e bardhë shtëpie - gotë", 300, 0, 0, true},
    {"VERERA", "Verë rozë - gotë", 350, 0, 0, true},
    {"VERERA", "Verë e kuqe shtëpie 1L", 1200, 0, 0, true},
    {"VERERA", "Verë e bardhë shtëpie 1L", 1200, 0, 0, true},
    {"VERERA", "Kallmet 0.75L", 2800, 0, 0, true},
    {"VERERA", "Shesh i Zi 0.75L", 2400, 0, 0, true},
    {"VERERA", "Shesh i Bardhë 0.75L", 2400, 0, 0, true},
    {"VERERA", "Pulës 0.75L", 2600, 0, 0, true},
    {"VERERA", "Merlot 0.75L", 2200, 0, 0, true},
    {"VERERA", "Chardonnay 0.75L", 2500, 0, 0, true},
    {"VERERA", "Sauvignon Blanc 0.75L", 2700, 0, 0, true},
    {"VERERA", "Prosecco - gotë", 450, 0, 0, true},
    {"VERERA", "Prosecco 0.75L", 3200, 0, 0, true},
    {"VERERA", "Verë e ëmbël deserti - gotë", 400, 0, 0, true},

    {"ALKOOLIKE", "Raki rrushi", 200, 0, 0, true},
    {"ALKOOLIKE", "Raki mani", 250, 0, 0, true},
    {"ALKOOLIKE", "Konjak Skënderbeu", 350, 0, 0, true},
    {"ALKOOLIKE", "Uzo", 300, 0, 0, true},
    {"ALKOOLIKE", "Whisky Johnnie Walker Red", 450, 0, 0, true},
    {"ALKOOLIKE", "Whiskey Jameson", 500, 0, 0, true},
    {"ALKOOLIKE", "Vodka Absolut", 400, 0, 0, true},
    {"ALKOOLIKE", "Gin Gordon's", 400, 0, 0, true},
    {"ALKOOLIKE", "Gin tonik", 650, 0, 0, true},
    {"ALKOOLIKE", "Aperol Spritz", 700, 0, 0, true},
    {"ALKOOLIKE", "Mojito", 750, 0, 0, true},
    {"ALKOOLIKE", "Negroni", 750, 0, 0, true},
    {"ALKOOLIKE", "Margarita", 750, 0, 0, true},
    {"ALKOOLIKE", "Campari orange", 650, 0, 0, true},
    {"ALKOOLIKE", "Limoncello", 300, 0, 0, true},

    {"ANTIPASTA", "Sallatë shqiptare", 400, 0, 0, true},
    {"ANTIPASTA", "Sallatë greke", 550, 0, 0, true},
    {"ANTIPASTA", "Caesar salad", 750, 0, 0, true},
    {"ANTIPASTA", "Sallatë jeshile", 350, 0, 0, true},
    {"ANTIPASTA", "Sallatë me ton", 700, 0, 0, true},
    {"ANTIPASTA", "Djathë i bardhë Gjirokastre", 450, 0, 0, true},
    {"ANTIPASTA", "Pjatë djathrash", 900, 0, 0, true},
    {"ANTIPASTA", "Pjatë mishrash të thatë", 1100, 0, 0, true},
    {"ANTIPASTA", "Tarator", 300, 0, 0, true},
    {"ANTIPASTA", "Speca me gjizë", 450, 0, 0, true},
    {"ANTIPASTA", "Kunguj të skuqur", 400, 0, 0, true},
    {"ANTIPASTA", "Patate të skuqura", 300, 0, 0, true},
    {"ANTIPASTA", "Bukë shtëpie", 100, 0, 0, true},
    {"ANTIPASTA", "Bruschetta", 450, 0, 0, true},
    {"ANTIPASTA", "Supë peshku", 600, 0, 0, true},

    {"KRYESORE", "Tavë kosi", 900, 0, 0, true},
    {"KRYESORE", "Fërgesë Tirane", 750, 0, 0, true},
    {"KRYESORE", "Qofte të fërguara", 700, 0, 0, true},
    {"KRYESORE", "Biftek viçi", 1800, 0, 0, true},
    {"KRYESORE", "Bërxolla qengji", 1600, 0, 0, true},
    {"KRYESORE", "Mish i pjekur në hell", 1200, 0, 0, true},
    {"KRYESORE", "Grilled chicken", 900, 0, 0, true},
    {"KRYESORE", "Fileto levreku", 1500, 0, 0, true},
    {"KRYESORE", "Koce në skarë", 1700, 0, 0, true},
    {"KRYESORE", "Karkaleca në skarë", 1900, 0, 0, true},
    {"KRYESORE", "Kallamar i skuqur", 1200, 0, 0, true},
    {"KRYESORE", "Midhje me verë", 1000, 0, 0, true},
    {"KRYESORE", "Seafood pasta", 1300, 0, 0, true},
    {"KRYESORE", "Mushroom risotto", 1000, 0, 0, true},
    {"KRYESORE", "Pizza Margherita", 800, 0, 0, true},

    {"EMBELSIRA", "Bakllava", 300, 0, 0, true},
    {"EMBELSIRA", "Trileçe", 350, 0, 0, true},
    {"EMBELSIRA", "Kadaif", 300, 0, 0, true},
    {"EMBELSIRA", "Sheqerpare", 250, 0, 0, true},
    {"EMBELSIRA", "Revani", 250, 0, 0, true},
    {"EMBELSIRA", "Ballokume Elbasani", 200, 0, 0, true},
    {"EMBELSIRA", "Tiramisu", 450, 0, 0, true},
    {"EMBELSIRA", "Panna cotta", 400, 0, 0, true},
    {"EMBELSIRA", "Cheesecake", 450, 0, 0, true},
    {"EMBELSIRA", "Chocolate cake", 450, 0, 0, true},
    {"EMBELSIRA", "Krem karamel", 350, 0, 0, true},
    {"EMBELSIRA", "Akullore 2 topa", 300, 0, 0, true},
    {"EMBELSIRA", "Sallatë frutash", 400, 0, 0, true},
    {"EMBELSIRA", "Shëndetli", 250, 0, 0, true},
    {"EMBELSIRA", "Petulla me mjaltë", 300, 0, 0, true},
};

// Looks the group up in kGroups, for example BIRRA gives PIJE. The codes are wrapped in
// QLatin1String because == on two const char* would compare addresses instead of text.
const char* categoryOf(const char* group) {
    for (const auto& g : kGroups)
        if (QLatin1String(g.code) == QLatin1String(group)) return g.category;
    // For a group missing from kGroups. No category document is created under this name.
    return "PA KATEGORI";
}

// Staff price (level "2") 20 % below the menu price, partner price (level "3") 10 %
// below, both rounded to 10 lek.
double roundedShare(int price, double share) { return std::round(price * share / 10.0) * 10.0; }

// Returns the price rows as compact JSON text, not as a list, since the item document stores them
// in one string field. For "Ujë natyral 0.5L" (80, from 6 pieces 70) the rows are: level 1 at 80
// from 0, level 1 at 70 from 6, level 2 at 60, level 3 at 70. QJsonObject keeps its keys sorted,
// so equal prices give equal text, and the seeder's comparison finds no difference.
QString salesPricesText(const ItemDef& item) {
    // quantity is the number of pieces from which the price holds; 0 means from the start.
    auto row = [](const char* level, double value, int quantity) {
        return QJsonObject{{QStringLiteral("priceLevel"), QLatin1String(level)},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("quantity"), quantity}};
    };
    QJsonArray rows;
    rows.append(row("1", item.price, 0));
    // Without this check an item that has no case price would get a second level 1 row, also from
    // quantity 0, with the value 0.
    if (item.caseQuantity > 0) rows.append(row("1", item.casePrice, item.caseQuantity));
    // A price of 130 gives 104, rounded to 100, for level 2 and 117, rounded to 120, for level 3.
    // Halves go up: 150 at 90 % is 135 and becomes 140.
    rows.append(row("2", roundedShare(item.price, 0.8), 0));
    rows.append(row("3", roundedShare(item.price, 0.9), 0));
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// Builds the five master data collections. The seeder compares these documents field by field,
// apart from its own time stamp, so a field added or changed here rewrites the documents concerned
// at the next run. The field names are part of the data: items use "Code" and "Description", the
// other collections a lower-case "description".
std::vector<DemoCollection> buildMasterData() {
    DemoCollection groups{QStringLiteral("ITEM_GROUP"), {}};
    for (const auto& g : kGroups)
        groups.documents.push_back({QLatin1String(g.code), {{"description", QString::fromUtf8(g.description)}}});

    DemoCollection categories{QStringLiteral("ITEM_CATEGORY"), {}};
    // Has to cover each category used in kGroups.
    const std::pair<const char*, const char*> categoryNames[] = {
        {"PIJE", "Pije (bar)"}, {"KUZHINE", "Kuzhina"}, {"EMBELSIRA", "Ëmbëlsira & fruta"}};
    for (const auto& [code, description] : categoryNames) {
        // The reverse of GroupDef::category, derived from the same table so that the two
        // directions cannot disagree: PIJE collects KAFE, FRESKUESE, BIRRA, VERERA and ALKOOLIKE,
        // in menu order.
        store::List groupCodes;
        for (const auto& g : kGroups)
            if (QLatin1String(g.category) == QLatin1String(code)) groupCodes.emplace_back(QLatin1String(g.code));
        categories.documents.push_back(
            {QLatin1String(code), {{"description", QString::fromUtf8(description)}, {"groupCodes", groupCodes}}});
    }

    DemoCollection items{QStringLiteral("ITEM"), {}};
    int number = 0;
    QString lastGroup;
    for (const auto& item : kItems) {
        // Numbering starts again at each change of group. It looks at the previous row only, so a
        // group whose rows were split would begin at 1 a second time and repeat its codes. The
        // first row always counts as a change, because lastGroup is still empty.
        if (lastGroup != QLatin1String(item.group)) {
            lastGroup = QLatin1String(item.group);
            number = 0;
        }
        ++number;
        // Group prefix and number padded to three digits: the third beer becomes BIR-003. The code
        // is both the document id and the "Code" field.
        const QString code = QStringLiteral("%1-%2").arg(lastGroup.left(3)).arg(number, 3, 10, QLatin1Char('0'));
        // Synchronised items carry "Active" as true or as the number 0/1.
        store::Value active(true);
        // Gives the data both forms: "Salep" (KAF-015) carries the number 0, the active items
        // carry true.
        if (!item.active) active = store::Value(0);
        // BasePrice repeats the level 1 price in SalesPrices. Both come from item.price and have
        // to stay equal.
        store::Map data{
            {"Code", code},
            {"Description", QString::fromUtf8(item.description)},
            {"BasePrice", double(item.price)},
            {"GroupCode", lastGroup},
            {"CategoryCode", QString::fromLatin1(categoryOf(item.group))},
            {"Active", active},
            {"SalesPrices", salesPricesText(item)},
            {"VAT", 20.0},
            {"ExemptFromVAT", ""},
        };
        items.documents.push_back({code, std::move(data)});
    }

    // priceLevel refers to the levels written by salesPricesText: the staff customer buys at level
    // 2, the hotel and the agency at level 3.
    DemoCollection customers{QStringLiteral("CUSTOMER"), {}};
    customers.documents = {
        {kDefaultCustomer, {{"description", "Klient pakice"}, {"priceLevel", "1"}}},
        {"STAFI", {{"description", "Stafi"}, {"priceLevel", "2"}}},
        {"HOTEL-ADRIATIK", {{"description", "Hotel Adriatik sh.p.k."}, {"priceLevel", "3"}}},
        {"ALBTOUR", {{"description", "Agjencia Albtour"}, {"priceLevel", "3"}}},
        {"KLIENT-VIP", {{"description", "Klient VIP"}, {"priceLevel", ""}}},
    };

    // The defaultLocationCode of each business unit must be one of these ids.
    DemoCollection locations{QStringLiteral("LOCATION"), {}};
    locations.documents = {
        {"MAG-QENDROR", {{"description", "Magazina qendrore"}}},
        {"MAG-BAR", {{"description", "Magazina e barit"}}},
    };

    return {std::move(items), std::move(groups), std::move(categories), std::move(customers), std::move(locations)};
}

// Makes a zone with tables numbered from 1: id "salla", prefix "S" and 12 tables give salla-1
// named S1 up to salla-12 named S12. Table ids carry the zone id, so they are unique across zones
// as long as the zone ids are. With 0 tables the list is empty.
store::Map zone(const char* id, const char* name, const char* tablePrefix, int tables) {
    store::List list;
    for (int i = 1; i <= tables; ++i)
        list.emplace_back(store::Map{{"id", QStringLiteral("%1-%2").arg(QLatin1String(id)).arg(i)},
                                     {"name", QStringLiteral("%1%2").arg(QLatin1String(tablePrefix)).arg(i)}});
    return {{"id", id}, {"name", name}, {"tables", list}};
}

// Turns literals into a store list. Despite its name it also serves for business unit ids and zone
// ids in buildOperators.
store::List groupCodes(std::initializer_list<const char*> codes) {
    store::List out;
    for (const char* c : codes) out.emplace_back(c);
    return out;
}

// A receipt, a kitchen and a bar printer on the loopback ports where scripts/run-till
// starts the virtual printers.
std::vector<DemoDocument> demoPrinters() {
    // The address fields are defaults: the seeder can replace connection, host and port when it is
    // given an address for this printer id.
    const auto printer = [](const char* id, const char* name, int port, store::List roles, store::List categories) {
        return DemoDocument{QLatin1String(id),
                            {{"name", name},
                             {"connection", "network"},
                             {"host", "127.0.0.1"},
                             {"port", port},
                             {"windowsName", ""},
                             {"paperWidthMm", 80},
                             {"roles", std::move(roles)},
                             {"charset", "cp1252"},
                             {"codeTable", 16},
                             {"categoryCodes", std::move(categories)}}};
    };
    // Each category goes to exactly one order printer: KUZHINE and EMBELSIRA to the kitchen, PIJE
    // to the bar. The receipt printer has a role and no categories. A new category has to be added
    // to one of these lists, or no printer here names it.
    return {printer("receipt", "Receipt", 9100, {"receipt"}, {}),
            printer("kitchen", "Kitchen", 9101, {}, {"KUZHINE", "EMBELSIRA"}),
            printer("bar", "Bar", 9102, {}, {"PIJE"})};
}

std::vector<DemoBusinessUnit> buildBusinessUnits() {
    // The restaurant shows all groups, so a new row in kGroups appears there without further work.
    // The beach bar below has a list of its own that must be extended by hand.
    store::List allGroups;
    for (const auto& g : kGroups) allGroups.emplace_back(QLatin1String(g.code));
    // Sells at tables, so it needs zones: 12, 8 and 6 tables. The zone ids salla, tarraca and
    // plazh are the ones buildOperators uses for its limits; renaming one here alone would leave
    // an operator with a zone that does not exist.
    DemoBusinessUnit restaurant{
        kRestaurant,
        QStringLiteral("DETI-4821"),
        {
            {"name", "Restorant Bregdeti"},
            {"code", "RB01"},
            {"fiscalBusinessUnitCode", "kb482nq391"},
            {"salesMode", "tables"},
            {"defaultCustomerCode", kDefaultCustomer},
            {"defaultLocationCode", "MAG-QENDROR"},
            {"visibleItemGroupCodes", allGroups},
            {"zones", store::List{zone("salla", "Salla", "S", 12), zone("tarraca", "Tarraca & bar", "T", 8),
                                  zone("plazh", "Plazhi", "P", 6)}},
            {"fiscalTokenConfigured", true},
        }};
    // Sells without tables, hence the empty zone list. Its menu leaves out VERERA, ANTIPASTA and
    // KRYESORE.
    DemoBusinessUnit beachBar{
        kBeachBar,
        QStringLiteral("PLAZH-7305"),
        {
            {"name", "Beach Bar Bregdeti"},
            {"code", "BB01"},
            {"fiscalBusinessUnitCode", "wq715hd204"},
            {"salesMode", "simple"},
            {"defaultCustomerCode", kDefaultCustomer},
            {"defaultLocationCode", "MAG-BAR"},
            {"visibleItemGroupCodes", groupCodes({"KAFE", "FRESKUESE", "BIRRA", "ALKOOLIKE", "EMBELSIRA"})},
            {"zones", store::List{}},
            {"fiscalTokenConfigured", true},
        }};
    // Both units get the same printer ids, which do not clash because each unit keeps its printers
    // under its own document. The seeder checks a given printer id against the first unit's list
    // only, so the two lists have to hold the same ids.
    restaurant.printers = demoPrinters();
    beachBar.printers = demoPrinters();
    return {std::move(restaurant), std::move(beachBar)};
}

// The initializer_list members only point to their elements, which live as long as the defs array
// in buildOperators. Do not keep a copy of an OperatorDef beyond that function.
struct OperatorDef {
    const char* uid;
    const char* name;
    const char* email;
    // The seeder appends the PIN suffix to this to form the account's password.
    const char* pin;
    std::initializer_list<const char*> businessUnits;
    // Filled by position in defs, so a change of order here silently swaps the operators' rights.
    bool discounts, voids, skipFiscal, cancel;
    std::initializer_list<const char*> restaurantZones;  // empty: every zone
    const char* fiscalCode;
};

// The rows mix rights, business units and zone limits so that different cases can be tried: Arta
// has all four rights in both units, Besnik has none of them and works in two zones of the
// restaurant.
std::vector<DemoOperator> buildOperators() {
    const OperatorDef defs[] = {
        {"demo-arta", "Arta Hoxha", "arta.hoxha@bregdeti.example", "1234", {kRestaurant, kBeachBar},
         true, true, true, true, {}, "ah101mg001"},
        {"demo-besnik", "Besnik Krasniqi", "besnik.krasniqi@bregdeti.example", "2222", {kRestaurant},
         false, false, false, false, {"salla", "tarraca"}, "bk202km002"},
        {"demo-elira", "Elira Dervishi", "elira.dervishi@bregdeti.example", "3333", {kRestaurant, kBeachBar},
         true, false, false, true, {"tarraca", "plazh"}, "ed303kp003"},
        {"demo-sara", "Sara Leka", "sara.leka@bregdeti.example", "5555", {kRestaurant},
         false, false, true, true, {}, "sl505km005"},
        {"demo-dritan", "Dritan Shehu", "dritan.shehu@bregdeti.example", "4444", {kBeachBar},
         false, false, true, true, {}, "ds404bn004"},
    };
    std::vector<DemoOperator> out;
    for (const auto& d : defs) {
        store::Map zones;
        // An operator without a limit gets no entry, rather than an empty list: Arta's map stays
        // empty, while Besnik's holds "restaurant" with salla and tarraca. The limit is stored for
        // the restaurant alone, as the beach bar has no zones.
        if (d.restaurantZones.size() > 0) zones.insert(kRestaurant, groupCodes(d.restaurantZones));
        // The PIN is left out of this document; it travels in DemoOperator::pin and ends up in the
        // account's password only. The seeder replaces the stored document whenever it differs
        // from this one, so a right changed by hand lasts until the next seeding.
        store::Map doc{
            {"displayName", d.name},
            {"email", d.email},
            {"businessUnitIds", groupCodes(d.businessUnits)},
            {"canApplyDiscounts", d.discounts},
            {"canVoidInvoices", d.voids},
            {"canSkipFiscalization", d.skipFiscal},
            {"canCancelOrders", d.cancel},
            {"allowedZoneIds", zones},
            {"fiscalOperatorCode", d.fiscalCode},
        };
        out.push_back({d.uid, QString::fromUtf8(d.name), d.email, d.pin, std::move(doc)});
    }
    return out;
}

// Invented businesses; tax numbers in the register's shape (a letter, 8 digits, a letter).
const Taxpayer kTaxpayers[] = {
    {"K31628402B", "Agroturizmi Lisi sh.p.k.", "Rruga e Fshatit 4", "Krujë", "ALB"},
    {"K52418097C", "Ballkan Catering sh.p.k.", "Bulevardi Zogu I 88", "Tiranë", "ALB"},
    {"L02713566D", "Durrës Marine Services sh.a.", "Porti i Durrësit, Kalata 3", "Durrës", "ALB"},
    {"L11830245F", "Eventet Vlora sh.p.k.", "Lungomare, Pallati 7", "Vlorë", "ALB"},
    {"L21405978G", "Ferma Gjelbër sh.p.k.", "Fushë-Kruja, Zona Industriale", "Fushë-Krujë", "ALB"},
    {"L32516089H", "Hotel Adriatik Blu sh.p.k.", "Rruga Pavarësia 120", "Durrës", "ALB"},
    {"L43627190J", "Kantina Shkodra sh.p.k.", "Rruga Marin Barleti 15", "Shkodër", "ALB"},
    {"L54738201L", "Lumi Transport sh.p.k.", "Rruga e Elbasanit 210", "Tiranë", "ALB"},
    {"L65849312M", "Mrizi Events sh.p.k.", "Rruga Kavajës 56", "Tiranë", "ALB"},
    {"M01950423N", "Pastiçeri Ëmbëlsia sh.p.k.", "Rruga Qemal Stafa 9", "Korçë", "ALB"},
    {"M12061534P", "Rezidenca Rinia sh.a.", "Lagjja 13, Rruga Durrah", "Durrës", "ALB"},
    {"M23172645R", "Zyra Konsulence Teuta sh.p.k.", "Rruga Ismail Qemali 27", "Tiranë", "ALB"},
};

// Picks four of the twelve taxpayers by tax number and takes their name and address from
// kTaxpayers, so a saved buyer and the register's entry agree. The result follows the order of the
// numbers listed here. A number missing from the table is skipped without an error.
std::vector<DemoDocument> buildB2bCustomers() {
    std::vector<DemoDocument> out;
    for (const char* tin : {"K52418097C", "L32516089H", "L65849312M", "M23172645R"}) {
        for (const Taxpayer& t : kTaxpayers) {
            if (t.tin != QLatin1String(tin)) continue;
            // The tax number is both the document id and the "nipt" field.
            out.push_back({t.tin, {{"nipt", t.tin}, {"name", t.name}, {"address", t.address}, {"town", t.town},
                                   {"country", t.country}}});
        }
    }
    return out;
}

DemoData build() {
    DemoData data;
    data.companyId = kCompanyId;
    // The seeder merges these fields into the stored document, so removing a line here does not
    // remove the field from a store that was already seeded.
    data.companyDoc = {
        {"name", "Bregdeti Hospitality sh.p.k."},
        {"address", "Rruga Taulantia 12"},
        {"city", "Durrës"},
        {"nipt", "L91526031K"},
        {"phone", "+355 52 220 440"},
        {"currency", "ALL"},
    };
    data.businessUnits = buildBusinessUnits();
    data.masterData = buildMasterData();
    data.operators = buildOperators();
    data.b2bCustomers = buildB2bCustomers();
    // The register gets all taxpayers, including those that are not saved buyers, so there are tax
    // numbers left to look up.
    data.taxpayers.assign(std::begin(kTaxpayers), std::end(kTaxpayers));
    return data;
}

}  // namespace

// Built at the first call; C++ guarantees that concurrent first calls run build() once. The
// reference stays valid until the program ends, and callers may keep pointers into it.
const DemoData& demoData() {
    static const DemoData data = build();
    return data;
}

// Part of each operator's password, after the PIN. When this default is in use, changing it makes
// the next seeding set the passwords of all demo accounts again.
QString demoPinSuffix() { return QStringLiteral("#DEMO-TLV"); }

}  // namespace cloud
