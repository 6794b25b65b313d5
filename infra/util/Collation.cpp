/*
 * Turns collation names such as "de_CI" into a small packed value and back, and resolves that
 * value to a locale record and a comparison mask. The packed value holds the flags in the low bits
 * of its first byte, the length of the locale name in the high four bits, and the name itself from
 * byte 1 on. Parsing strips suffixes from the end and looks the rest up in a hash table of locale
 * records, which is built on first use and then only read. Writing a name parses it again to make
 * sure it gives the same value. The JSON functions go through the same two conversions, and
 * resolving repeats the lookup with the packed name.
 */
#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/RuntimeException.hpp"
#include <bit>
#include <cstring>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char collationSource[] = "infra/util/Collation";
//---------------------------------------------------------------------------
/// The locale names in alphabetical order
constexpr std::string_view localeNames[collation::localeCount] = {
    "af", "af_NA", "af_ZA", "agq", "agq_CM", "ak", "ak_GH", "am", "am_ET", "ar", "ar_001", "ar_AE",
    "ar_BH", "ar_DJ", "ar_DZ", "ar_EG", "ar_EH", "ar_ER", "ar_IL", "ar_IQ", "ar_JO", "ar_KM", "ar_KW", "ar_LB",
    "ar_LY", "ar_MA", "ar_MR", "ar_OM", "ar_PS", "ar_QA", "ar_SA", "ar_SD", "ar_SO", "ar_SS", "ar_SY", "ar_TD",
    "ar_TN", "ar_YE", "as", "as_IN", "asa", "asa_TZ", "ast", "ast_ES", "az", "az_Cyrl", "az_Cyrl_AZ", "az_Latn",
    "az_Latn_AZ", "bas", "bas_CM", "be", "be_BY", "bem", "bem_ZM", "bez", "bez_TZ", "bg", "bg_BG", "bm",
    "bm_ML", "bn", "bn_BD", "bn_IN", "bo", "bo_CN", "bo_IN", "br", "br_FR", "brx", "brx_IN", "bs",
    "bs_Cyrl", "bs_Cyrl_BA", "bs_Latn", "bs_Latn_BA", "ca", "ca_AD", "ca_ES", "ca_FR", "ca_IT", "ccp", "ccp_BD", "ccp_IN",
    "ce", "ce_RU", "cgg", "cgg_UG", "chr", "chr_US", "ckb", "ckb_IQ", "ckb_IR", "cs", "cs_CZ", "cy",
    "cy_GB", "da", "da_DK", "da_GL", "dav", "dav_KE", "de", "de_AT", "de_BE", "de_CH", "de_DE", "de_IT",
    "de_LI", "de_LU", "dje", "dje_NE", "dsb", "dsb_DE", "dua", "dua_CM", "dyo", "dyo_SN", "dz", "dz_BT",
    "ebu", "ebu_KE", "ee", "ee_GH", "ee_TG", "el", "el_CY", "el_GR", "en", "en_001", "en_150", "en_AG",
    "en_AI", "en_AS", "en_AT", "en_AU", "en_BB", "en_BE", "en_BI", "en_BM", "en_BS", "en_BW", "en_BZ", "en_CA",
    "en_CC", "en_CH", "en_CK", "en_CM", "en_CX", "en_CY", "en_DE", "en_DG", "en_DK", "en_DM", "en_ER", "en_FI",
    "en_FJ", "en_FK", "en_FM", "en_GB", "en_GD", "en_GG", "en_GH", "en_GI", "en_GM", "en_GU", "en_GY", "en_HK",
    "en_IE", "en_IL", "en_IM", "en_IN", "en_IO", "en_JE", "en_JM", "en_KE", "en_KI", "en_KN", "en_KY", "en_LC",
    "en_LR", "en_LS", "en_MG", "en_MH", "en_MO", "en_MP", "en_MS", "en_MT", "en_MU", "en_MW", "en_MY", "en_NA",
    "en_NF", "en_NG", "en_NL", "en_NR", "en_NU", "en_NZ", "en_PG", "en_PH", "en_PK", "en_PN", "en_PR", "en_PW",
    "en_RW", "en_SB", "en_SC", "en_SD", "en_SE", "en_SG", "en_SH", "en_SI", "en_SL", "en_SS", "en_SX", "en_SZ",
    "en_TC", "en_TK", "en_TO", "en_TT", "en_TV", "en_TZ", "en_UG", "en_UM", "en_US", "en_US_POSIX", "en_VC", "en_VG",
    "en_VI", "en_VU", "en_WS", "en_ZA", "en_ZM", "en_ZW", "eo", "es", "es_419", "es_AR", "es_BO", "es_BR",
    "es_BZ", "es_CL", "es_CO", "es_CR", "es_CU", "es_DO", "es_EA", "es_EC", "es_ES", "es_GQ", "es_GT", "es_HN",
    "es_IC", "es_MX", "es_NI", "es_PA", "es_PE", "es_PH", "es_PR", "es_PY", "es_SV", "es_US", "es_UY", "es_VE",
    "et", "et_EE", "eu", "eu_ES", "ewo", "ewo_CM", "fa", "fa_AF", "fa_IR", "ff", "fi", "fi_FI",
    "fil", "fil_PH", "fo", "fo_DK", "fo_FO", "fr", "fr_BE", "fr_BF", "fr_BI", "fr_BJ", "fr_BL", "fr_CA",
    "fr_CD", "fr_CF", "fr_CG", "fr_CH", "fr_CI", "fr_CM", "fr_DJ", "fr_DZ", "fr_FR", "fr_GA", "fr_GF", "fr_GN",
    "fr_GP", "fr_GQ", "fr_HT", "fr_KM", "fr_LU", "fr_MA", "fr_MC", "fr_MF", "fr_MG", "fr_ML", "fr_MQ", "fr_MR",
    "fr_MU", "fr_NC", "fr_NE", "fr_PF", "fr_PM", "fr_RE", "fr_RW", "fr_SC", "fr_SN", "fr_SY", "fr_TD", "fr_TG",
    "fr_TN", "fr_VU", "fr_WF", "fr_YT", "fur", "fur_IT", "fy", "fy_NL", "ga", "ga_IE", "gd", "gd_GB",
    "gl", "gl_ES", "gsw", "gsw_CH", "gsw_FR", "gsw_LI", "gu", "gu_IN", "guz", "guz_KE", "gv", "gv_IM",
    "ha", "ha_GH", "ha_NE", "ha_NG", "haw", "haw_US", "he", "he_IL", "hi", "hi_IN", "hr", "hr_BA",
    "hr_HR", "hsb", "hsb_DE", "hu", "hu_HU", "hy", "hy_AM", "ia", "ia_001", "id", "id_ID", "ig",
    "ig_NG", "ii", "ii_CN", "is", "is_IS", "it", "it_CH", "it_IT", "it_SM", "it_VA", "ja", "ja_JP",
    "jgo", "jgo_CM", "jmc", "jmc_TZ", "jv", "jv_ID", "ka", "ka_GE", "kab", "kab_DZ", "kam", "kam_KE",
    "kde", "kde_TZ", "kea", "kea_CV", "khq", "khq_ML", "ki", "ki_KE", "kk", "kk_KZ", "kkj", "kkj_CM",
    "kl", "kl_GL", "kln", "kln_KE", "km", "km_KH", "kn", "kn_IN", "ko", "ko_KP", "ko_KR", "kok",
    "kok_IN", "ks", "ks_IN", "ksb", "ksb_TZ", "ksf", "ksf_CM", "ksh", "ksh_DE", "ku", "ku_TR", "kw",
    "kw_GB", "ky", "ky_KG", "lag", "lag_TZ", "lb", "lb_LU", "lg", "lg_UG", "lkt", "lkt_US", "ln",
    "ln_AO", "ln_CD", "ln_CF", "ln_CG", "lo", "lo_LA", "lrc", "lrc_IQ", "lrc_IR", "lt", "lt_LT", "lu",
    "lu_CD", "luo", "luo_KE", "luy", "luy_KE", "lv", "lv_LV", "mas", "mas_KE", "mas_TZ", "mer", "mer_KE",
    "mfe", "mfe_MU", "mg", "mg_MG", "mgh", "mgh_MZ", "mgo", "mgo_CM", "mi", "mi_NZ", "mk", "mk_MK",
    "ml", "ml_IN", "mn", "mn_MN", "mr", "mr_IN", "ms", "ms_BN", "ms_MY", "ms_SG", "mt", "mt_MT",
    "mua", "mua_CM", "my", "my_MM", "mzn", "mzn_IR", "naq", "naq_NA", "nb", "nb_NO", "nb_SJ", "nd",
    "nd_ZW", "nds", "nds_DE", "nds_NL", "ne", "ne_IN", "ne_NP", "nl", "nl_AW", "nl_BE", "nl_BQ", "nl_CW",
    "nl_NL", "nl_SR", "nl_SX", "nmg", "nmg_CM", "nn", "nn_NO", "nnh", "nnh_CM", "nus", "nus_SS", "nyn",
    "nyn_UG", "om", "om_ET", "om_KE", "or", "or_IN", "os", "os_GE", "os_RU", "pa", "pa_Arab", "pa_Arab_PK",
    "pa_Guru", "pa_Guru_IN", "pl", "pl_PL", "ps", "ps_AF", "pt", "pt_AO", "pt_BR", "pt_CH", "pt_CV", "pt_GQ",
    "pt_GW", "pt_LU", "pt_MO", "pt_MZ", "pt_PT", "pt_ST", "pt_TL", "qu", "qu_BO", "qu_EC", "qu_PE", "rm",
    "rm_CH", "rn", "rn_BI", "ro", "ro_MD", "ro_RO", "rof", "rof_TZ", "root", "ru", "ru_BY", "ru_KG",
    "ru_KZ", "ru_MD", "ru_RU", "ru_UA", "rw", "rw_RW", "rwk", "rwk_TZ", "sah", "sah_RU", "saq", "saq_KE",
    "sbp", "sbp_TZ", "sd", "sd_PK", "se", "se_FI", "se_NO", "se_SE", "seh", "seh_MZ", "ses", "ses_ML",
    "sg", "sg_CF", "shi", "shi_Latn", "shi_Latn_MA", "shi_Tfng", "shi_Tfng_MA", "si", "si_LK", "sk", "sk_SK", "sl",
    "sl_SI", "smn", "smn_FI", "sn", "sn_ZW", "so", "so_DJ", "so_ET", "so_KE", "so_SO", "sq", "sq_AL",
    "sq_MK", "sq_XK", "sr", "sr_Cyrl", "sr_Cyrl_BA", "sr_Cyrl_ME", "sr_Cyrl_RS", "sr_Cyrl_XK", "sr_Latn", "sr_Latn_BA", "sr_Latn_ME", "sr_Latn_RS",
    "sr_Latn_XK", "sv", "sv_AX", "sv_FI", "sv_SE", "sw", "sw_CD", "sw_KE", "sw_TZ", "sw_UG", "ta", "ta_IN",
    "ta_LK", "ta_MY", "ta_SG", "te", "te_IN", "teo", "teo_KE", "teo_UG", "tg", "tg_TJ", "th", "th_TH",
    "ti", "ti_ER", "ti_ET", "tk", "tk_TM", "to", "to_TO", "tr", "tr_CY", "tr_TR", "tt", "tt_RU",
    "twq", "twq_NE", "tzm", "tzm_MA", "ug", "ug_CN", "uk", "uk_UA", "ur", "ur_IN", "ur_PK", "uz",
    "uz_Arab", "uz_Arab_AF", "uz_Cyrl", "uz_Cyrl_UZ", "uz_Latn", "uz_Latn_UZ", "vai", "vai_Latn", "vai_Latn_LR", "vai_Vaii", "vai_Vaii_LR", "vi",
    "vi_VN", "vun", "vun_TZ", "wae", "wae_CH", "wo", "wo_SN", "xh", "xh_ZA", "xog", "xog_UG", "yav",
    "yav_CM", "yi", "yi_001", "yo", "yo_BJ", "yo_NG", "yue", "yue_Hans", "yue_Hans_CN", "yue_Hant", "yue_Hant_HK", "zgh",
    "zgh_MA", "zh", "zh_Hans", "zh_Hans_CN", "zh_Hans_HK", "zh_Hans_MO", "zh_Hans_SG", "zh_Hant", "zh_Hant_HK", "zh_Hant_MO", "zh_Hant_TW", "zu",
    "zu_ZA",};
//---------------------------------------------------------------------------
/// The locale records, in the order of the names
struct LocaleTable {
    /// The records
    LocaleRecord records[collation::localeCount];
    /// The lookup table: records by name hash, open addressing
    const LocaleRecord* slots[2048];

    /// Builds the records and the lookup table
    LocaleTable();
};
//---------------------------------------------------------------------------
/// log2 of the number of lookup slots, the smallest power of two not below 2 * 733 + 2
constexpr unsigned slotBits = 11;
// With 733 locales the bound is 1468, so 2048 passes and 1024 would be too small. Keeping the
// table at most half full leaves empty slots, and the probe loops rely on these to end. The length
// of the slots array is written separately as 2048 and has to stay equal to 1 << slotBits.
static_assert((1u << slotBits) >= 2 * collation::localeCount + 2 && (1u << (slotBits - 1)) < 2 * collation::localeCount + 2);
//---------------------------------------------------------------------------
/// A word with every byte A-Z turned into a-z
inline uint64_t lowerAsciiWord(uint64_t word)
// Sets bit 5 of the bytes in range without branching on them
{
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    // Clearing the top bit of each byte leaves at most 0x7F, so the additions below reach at most
    // 0xBE and never carry into the neighbouring byte.
    uint64_t low7 = word & ~high;
    // Adds 0x3F to each byte, which sets its top bit exactly when the low seven bits are 0x41
    // ('A') or more.
    uint64_t aboveA = low7 + ones * (0x80 - 'A');
    // Adds 0x25 to each byte, which sets its top bit from 0x5B on, the first value after 'Z'. 'Z'
    // itself gives 0x5A + 0x25 = 0x7F and stays below.
    uint64_t aboveZ = low7 + ones * (0x80 - 'Z' - 1);
    // Masking with ~word drops bytes of 0x80 or more, whose low seven bits could otherwise look
    // like a letter. What remains is 0x80 in each byte that holds A-Z.
    uint64_t upper = (aboveA & ~aboveZ & ~word) & high;
    // 0x80 >> 2 is 0x20, the distance between the cases: 'A' 0x41 becomes 0x61 'a'.
    return word | (upper >> 2);
}
//---------------------------------------------------------------------------
/// The hash of a locale name, ignoring ASCII case
uint64_t hashLocaleName(const char* name, size_t length)
// Whole little-endian words, the last one zero-extended
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t offset = 0; offset < length; offset += 8) {
        uint64_t word = 0;
        // Copies only the bytes that are left, so a name without a terminator is never read past
        // its end. An 11-byte name such as "en_US_POSIX" takes one full word and one with three
        // bytes.
        std::memcpy(&word, name + offset, std::min<size_t>(8, length - offset));
        // The rotation makes the result depend on the order of the words, and the multiplication
        // carries low bits upwards. The latter matters because the slot is taken from the top bits
        // of the hash.
        h = (lowerAsciiWord(word) ^ std::rotl(h, 17)) * 0x2545f4914f6cdd1dull;
    }
    return h;
}
//---------------------------------------------------------------------------
LocaleTable::LocaleTable()
// Records carry no overrides: every locale reads its own element tables
: slots{}
{
    for (unsigned index = 0; index < collation::localeCount; ++index) {
        auto name = localeNames[index];
        // The record points at the characters of the string literal, which live as long as the
        // program, so nothing is copied or freed. The last field is true for fr_CA alone.
        records[index] = {name.size(), name.data(), 0, 0, 0, name == "fr_CA"};
        // Shifting by 64 - 11 = 53 keeps the top eleven bits, a slot from 0 to 2047. On a
        // collision the probe moves on by one and wraps from 2047 to 0; findLocale has to walk in
        // the same way.
        uint64_t slot = hashLocaleName(name.data(), name.size()) >> (64 - slotBits);
        while (slots[slot]) slot = (slot + 1) & ((1u << slotBits) - 1);
        // The slots point into this object's own records array, so the table must stay at its
        // address; a copy would still point into the source.
        slots[slot] = &records[index];
    }
}
//---------------------------------------------------------------------------
/// The locale table, built on first use
const LocaleTable& localeTable()
// Built once, read-only afterwards
{
    // Initialisation of a local static is thread-safe: concurrent first callers wait until one of
    // them has finished building. Creating the table on the heap keeps its address fixed.
    static const auto table = std::make_unique<LocaleTable>();
    return *table;
}
//---------------------------------------------------------------------------
/// Do two names agree when ASCII case is ignored?
bool equalIgnoringCase(std::string_view a, const char* b, size_t length)
// Byte by byte
{
    // Comparing the lengths first keeps the loop inside both names and prevents a prefix such as
    // "en" from matching "en_US".
    if (a.size() != length) return false;
    for (size_t index = 0; index < length; ++index) {
        // The folding here has to cover the same bytes as lowerAsciiWord. If this test accepted
        // more than the hash folds, equal names could start at different slots and the lookup
        // would miss them.
        char x = a[index], y = b[index];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + ('a' - 'A'));
        if (x != y) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// A letter in upper case
inline char upperAscii(char c)
// ASCII only
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}
//---------------------------------------------------------------------------
/// The name suffixes and their flags, in the order collationName writes them
struct FlagSuffix {
    /// The suffix
    std::string_view suffix;
    /// Its flag
    uint8_t flag;
};
constexpr FlagSuffix flagSuffixes[] = {{"_CI", collation::caseInsensitive}, {"_AI", collation::accentInsensitive}};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t collation::maskOf(uint8_t flags)
// Indexed by the two flag bits
{
    // The order of the entries is tied to the flag values: 1 has to mean accent insensitive and 2
    // case insensitive, with 3 for both.
    constexpr uint32_t masks[4] = {maskSensitive, maskAccentInsensitive, maskCaseInsensitive, maskInsensitive};
    // The mask drops the name length in the upper bits, so callers may pass the whole first byte
    // of a collation.
    return masks[flags & 3];
}
//---------------------------------------------------------------------------
unsigned LocaleRecord::getIndex() const
// Records live in one array
{
    // Works only on a record inside the table, such as one returned by findLocale or localeAt. On
    // a copy of a record the pointer difference has no meaning.
    return static_cast<unsigned>(this - localeTable().records);
}
//---------------------------------------------------------------------------
const LocaleRecord* findLocale(size_t nameLength, const char* name)
// Probe from the hash slot until an empty one
{
    // Empty and overlong names are turned away before any hashing, and the caller sees the same
    // null as for an unknown name.
    if (nameLength == 0 || nameLength > collation::maxLocaleLength) return nullptr;
    auto& table = localeTable();
    constexpr uint64_t slotMask = (1u << slotBits) - 1;
    // Records are never removed, so the first empty slot proves that the name is absent. Different
    // names can share a slot, hence the full comparison at each step.
    for (uint64_t slot = hashLocaleName(name, nameLength) >> (64 - slotBits); table.slots[slot]; slot = (slot + 1) & slotMask)
        if (equalIgnoringCase(table.slots[slot]->getName(), name, nameLength)) return table.slots[slot];
    return nullptr;
}
//---------------------------------------------------------------------------
const LocaleRecord& localeAt(unsigned index)
// Alphabetical order
{
    // There is no range check; index has to be below localeCount.
    return localeTable().records[index];
}
//---------------------------------------------------------------------------
bool parseCollationName(const char* name, size_t length, Collation& result)
// Strip the suffixes from the end, then look the rest up
{
    // Resetting first means that a rejected name leaves the default value behind, and that the
    // bytes after a short locale name do not keep old content, which would disturb comparisons.
    result = Collation{};
    // -1 means not given, 0 sensitive and 1 insensitive. The distinction between -1 and 0 lets a
    // spelled-out "_CS" or "_AS" count as a suffix although it sets no flag.
    int accent = -1, caseFlag = -1;
    // Suffixes may come in either order. "de_CI_AS" first loses "_AS", which sets accent to 0,
    // then "_CI", which sets caseFlag to 1, and "de" remains.
    while (length >= 3 && name[length - 3] == '_') {
        char kind = upperAscii(name[length - 2]), value = upperAscii(name[length - 1]);
        if (value != 'I' && value != 'S') break;
        int* target = (kind == 'A') ? &accent : (kind == 'C') ? &caseFlag : nullptr;
        // Stops at endings that are part of the locale, such as "_FI" in "fi_FI", and at a second
        // suffix of a kind already seen. "fr_CI_CS" therefore loses only "_CS" and keeps the
        // locale fr_CI.
        if (!target || *target >= 0) break;
        *target = (value == 'I');
        length -= 3;
    }
    bool anySuffix = (accent >= 0) || (caseFlag >= 0);
    // An empty name is accepted and gives the default value, but suffixes with no locale in front,
    // such as "_CI", are rejected.
    if (!length) return !anySuffix;
    if (auto* locale = findLocale(length, name)) {
        // The length goes into the upper four bits, so it must not exceed 15. For "de_CI" the byte
        // is 0x20 plus the case flag.
        result[0] = static_cast<uint8_t>((caseFlag > 0) * collation::caseInsensitive + (accent > 0) * collation::accentInsensitive + (locale->nameLength << 4));
        // Stores the spelling of the table, not that of the input, so "DE_ci" and "de_CI" give
        // identical bytes.
        std::memcpy(result.data() + 1, locale->name, locale->nameLength);
        return true;
    }
    // "binary" has to match exactly, in lower case and without suffixes; it succeeds with the
    // default value set above.
    return !anySuffix && std::string_view(name, length) == "binary";
}
//---------------------------------------------------------------------------
Collation parseCollationName(std::string_view name)
// Raises for a rejected name
{
    Collation result;
    // This overload reports by exception what the other one reports by returning false.
    if (!parseCollationName(name.data(), name.size(), result)) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(collationSource, "unknown collation \"{0}\""), name));
    return result;
}
//---------------------------------------------------------------------------
std::string collationName(const Collation& collation)
// The locale, then the suffixes of the flags
{
    // The packed name has no terminator to rely on; its length comes from the upper four bits of
    // the first byte.
    std::string name(reinterpret_cast<const char*>(collation.data() + 1), collation[0] >> 4);
    size_t localeLength = name.size();
    for (auto& entry : flagSuffixes)
        if (collation[0] & entry.flag) name += entry.suffix;

    // A locale whose name ends like a suffix (fr_CI, en_AI, en_AS) would read back
    // as a shorter locale with a flag; spelling out both flags stops the stripping there
    Collation reread;
    // For plain fr_CI the text "fr_CI" reads back as fr with the case flag, so the comparison
    // fails and the long form follows. "de_CI" reads back unchanged and is returned as it is.
    if (parseCollationName(name.data(), name.size(), reread) && reread == collation) return name;
    // Cuts the short suffixes off again before both are written in full. fr_CI without flags
    // becomes "fr_CI_CS_AS": reading strips "_AS" and "_CS", then stops at "_CI" because the case
    // flag is already given.
    name.resize(localeLength);
    name += (collation[0] & collation::caseInsensitive) ? "_CI" : "_CS";
    name += (collation[0] & collation::accentInsensitive) ? "_AI" : "_AS";
    return name;
}
//---------------------------------------------------------------------------
void readJsonCollation(void* /*readContext*/, const JSONValue& value, void* field)
// A string holding the name
{
    *static_cast<Collation*>(field) = parseCollationName(value.asString());
}
//---------------------------------------------------------------------------
void writeJsonCollation(JSONWriter& writer, const void* field)
// The name as a string
{
    writer.writeString(collationName(*static_cast<const Collation*>(field)));
}
//---------------------------------------------------------------------------
ResolvedCollation resolveCollation(const Collation& collation)
// The locale by the packed name, the mask by the flags
{
    auto* locale = findLocale(collation[0] >> 4, reinterpret_cast<const char*>(collation.data() + 1));
    // Byte order has a name length of zero, for which findLocale returns null, so it ends here as
    // well. Callers that may hold it use resolveCollationWord.
    if (!locale) throw RuntimeException(sqlstate::InternalError, sourceMessage(collationSource, "missing locale"));
    return {locale, collation::maskOf(collation[0])};
}
//---------------------------------------------------------------------------
ResolvedCollation resolveCollationWord(const Collation& collation)
// The first word being zero means byte order
{
    // Any collation with a locale has a name length of at least 1 in its first byte, so its first
    // word cannot be zero. memcpy reads the word without alignment demands on the bytes.
    uint64_t word;
    std::memcpy(&word, collation.data(), sizeof(word));
    // The locale is null in this result, so callers have to test it before use.
    if (!word) return {nullptr, 0};
    return resolveCollation(collation);
}
//---------------------------------------------------------------------------
bool isCollated(const Collation* collation)
// The first word holds the locale
{
    // Starting at zero makes a null pointer count as not collated, the same answer as for byte
    // order.
    uint64_t firstWord = 0;
    if (collation) std::memcpy(&firstWord, collation->data(), sizeof(firstWord));
    return firstWord;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
