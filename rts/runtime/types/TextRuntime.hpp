#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
class StringTarget;
struct RegexSpan;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The strings of one attribute that one worker stored lately into the
/// tuples of a hash table, so that equal strings of up to longestShared
/// bytes share one persistent pool copy: the table's readers then meet few
/// distinct addresses, and equal strings compare by their address. A cache
/// that shares too little stops sharing. Lives in the worker's local state
/// while the tuples are stored.
struct SharedStringCache {
    /// Slots, in sets of `ways` picked by the low bits of the strings' hash;
    /// a set keeps its slots from the latest used to the least recently used
    static constexpr unsigned slotCount = 512;
    static constexpr unsigned ways = 4;
    static constexpr unsigned setCount = slotCount / ways;
    /// Longer strings are stored as storeOwning stores them
    static constexpr uint32_t longestShared = 32;
    /// The lookups after which the share of hits is reviewed; a worker's
    /// cache often sees only a few thousand strings, so a column of distinct
    /// strings stops hashing them early
    static constexpr uint32_t reviewInterval = 512;

    /// The shared copies; the empty string when unused
    RuntimeString slots[slotCount];
    /// Lookups and hits since the last review
    uint32_t lookups;
    uint32_t hits;
    /// Set when too few lookups hit; then strings are no longer shared
    uint32_t disabled;
    /// Unused
    uint32_t padding;
};
static_assert(sizeof(SharedStringCache) == 16 * SharedStringCache::slotCount + 16);
//---------------------------------------------------------------------------
/// Run-time functions of the text type: storage-class changes of string
/// values, owning slots and serialised rows; comparison, hashing, lengths
/// and UTF-8 stepping; text input and output and the string target. A slot is a 16-byte
/// RuntimeString inside a structure of generated code; it owns its bytes
/// exactly when they are transient (class 2). Released bytes go back to the
/// current transaction's memory pool. Strings of at most 12 bytes carry no
/// class and pass every function unchanged.
struct TextRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// A persistent value becomes transient; other classes stay
    static RuntimeString makePersistentTransient(RuntimeString value);
    /// A transient value becomes borrowed and a temporary one transient
    static RuntimeString makeTemporaryTransient(RuntimeString value);
    /// As makeTemporaryTransient; the empty string for SQL NULL
    static RuntimeString makeTemporaryTransientNull(RuntimeString value, bool isNull);
    /// A transient value becomes temporary; other classes stay
    static RuntimeString makeTransientTemporary(RuntimeString value);

    /// Releases the bytes of a temporary value; any other value is left
    /// alone. RuntimeString::releaseTemporary for generated code, which
    /// passes the value itself
    static void freeTemporary(RuntimeString value);
    /// Releases the bytes of a transient value; any other value is left alone
    static void freeTransient(RuntimeString value);

    /// Stores into a slot that owns what it holds: a borrowed or transient
    /// value is copied into the pool and stored as persistent, a temporary
    /// one moves in as transient, anything else is stored as it is. The
    /// slot's old content is overwritten without being looked at.
    static void storeOwning(RuntimeString* slot, RuntimeString value);
    /// As storeOwning; SQL NULL stores the empty string
    static void storeOwningHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);
    /// As storeOwning, but a borrowed or transient value is stored as a
    /// persistent reference to the same bytes
    static void storeOwningPersistent(RuntimeString* slot, RuntimeString value);
    /// As storeOwningPersistent; SQL NULL stores the empty string
    static void storeOwningPersistentHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);
    /// Stores without copying: a temporary value as transient, a transient
    /// one as borrowed, anything else as it is
    static void storeTransient(RuntimeString* slot, RuntimeString value);
    /// As storeTransient; SQL NULL stores the empty string
    static void storeTransientHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);

    /// Empties count SharedStringCaches that lie back to back at caches
    static void initSharedStrings(uint8_t* caches, uint64_t count);
    /// As storeOwningHandlingNull (SQL NULL when isNull is not 0), but a
    /// string of 13 to longestShared bytes that is not temporary is stored as
    /// the cache's persistent copy of equal bytes, made on the first
    /// occurrence; cache is a SharedStringCache
    static void storeOwningShared(uint8_t* cache, RuntimeString* slot, RuntimeString value, uint64_t isNull);

    /// Releases a transient string held by the slot and empties the slot;
    /// any other content is left unchanged
    static void clearOwning(RuntimeString* slot);
    /// clearOwning, then storeOwning
    static void updateOwning(RuntimeString* slot, RuntimeString value);
    /// clearOwning, then storeOwningHandlingNull
    static void updateOwningHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);
    /// As updateOwning, except that a copy of borrowed or transient bytes
    /// is transient, owned by the slot, so that the next update releases it.
    /// Only for a slot that nobody borrows from between its updates (the
    /// state of a grouping, read once its input is consumed).
    static void updateOwningOwnCopy(RuntimeString* slot, RuntimeString value);
    /// clearOwning, then storeOwningPersistent
    static void updateOwningPersistent(RuntimeString* slot, RuntimeString value);
    /// clearOwning, then storeOwningPersistentHandlingNull
    static void updateOwningPersistentHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);

    /// Copies the bytes of a value to destination (no length, no terminator),
    /// releases a temporary value and returns the address behind the copy.
    /// SQL NULL writes nothing and returns destination.
    static char* serializeString(char* destination, RuntimeString value, bool isNull);
    /// The value of serialised bytes: inline up to 12 bytes, else a
    /// persistent reference to them
    static RuntimeString deserializeString(const char* data, uint32_t length);

    /// The text as a value of type: returned unchanged unless type declares a
    /// length n (char(n), varchar(n)) and the text has more than n bytes and
    /// more than n characters. Then, with an error flag, the flag is set, a
    /// temporary text is released and the empty string returned; without one
    /// "invalid text format: text longer than specified" (22P02) is raised.
    static RuntimeString input(RuntimeString text, TypeWord type, bool* error);
    /// Writes the bytes of value to target and releases a temporary value,
    /// also when the target raises
    static void output(OutputTarget* target, TypeWord type, RuntimeString value);
    /// Sets up a string target in the memory of generated code
    static void initializeStringTarget(StringTarget* target);
    /// Hands out the string built by target. The low 32 bits of spec are a
    /// maximum number of characters (0: none), non-zero high 32 bits strip
    /// trailing spaces. A long result is temporary; the target must be
    /// initialised again before it is reused.
    static RuntimeString finishStringTarget(StringTarget* target, uint64_t spec);

    // Comparison, hashing and lengths. Every function except
    // compareEqNonOwning releases the bytes of temporary arguments before it
    // returns or raises, unless it hands them on in its result.

    /// Do a and b have the same bytes?
    static bool compareEq(RuntimeString a, RuntimeString b);
    /// As compareEq, but no argument is released
    static bool compareEqNonOwning(RuntimeString a, RuntimeString b);
    /// Does text match a pattern in which '_' stands for one character and
    /// every other byte for itself?
    static bool compareEqWithUnderscore(RuntimeString text, RuntimeString pattern);
    /// -1, 0 or 1 in unsigned byte order, a proper prefix first
    static int32_t compare(RuntimeString a, RuntimeString b);
    /// The seeded hash of the bytes; equal texts hash equally whatever their class
    static uint64_t hash(RuntimeString value, uint64_t seed);
    /// The number of UTF-8 characters
    static uint32_t charLength(RuntimeString value);
    /// The length in bytes
    static uint32_t byteLength(RuntimeString value);
    /// The length in bits; "numeric overflow" (22003) when it exceeds int32
    static int32_t bitLength(RuntimeString value);
    /// The value cut to at most n characters; *truncated (when given) says
    /// whether it was cut
    static RuntimeString boundCheck(RuntimeString value, uint32_t n, uint8_t* truncated);
    /// The value bound for char(n) or varchar(n); raises as input does,
    /// "invalid text format: text longer than specified" (22P02), when it has
    /// more than n characters
    static RuntimeString boundTrap(RuntimeString value, uint32_t n);
    /// Releases a temporary value that does not fit a declared length and
    /// raises "invalid text format: text longer than specified" (22P02)
    [[noreturn]] static void throwTextTooLong(RuntimeString value);
    /// Raises "encoding conversion from <encoding> not supported" (0A000)
    [[noreturn]] static RuntimeString toAscii(RuntimeString text, RuntimeString encoding);

    // Case mapping, code points and digests. Temporary arguments are
    // released, also when the function raises.

    /// The text with every character mapped to lower case
    static RuntimeString lower(RuntimeString text);
    /// The text with every character mapped to upper case
    static RuntimeString upper(RuntimeString text);
    /// The text with the first character of each word in upper case and the
    /// others in lower case; a word starts after a character that is neither
    /// a digit nor a letter
    static RuntimeString initCap(RuntimeString text);
    /// The characters in reverse order
    static RuntimeString reverse(RuntimeString text);
    /// The character of a code point; "invalid code point {0}" (42601) for 0
    /// or less, "requested character too large for encoding: {0}" above
    /// U+10FFFF and "requested character not valid for encoding: {0}" for
    /// surrogates (both 54000)
    static RuntimeString chr(int32_t codePoint);
    /// The code point of the first character; "empty string in ascii
    /// function" (42601) for the empty text
    static int32_t ascii(RuntimeString text);
    /// The MD5 digest of the bytes as 32 lowercase hexadecimal digits
    static RuntimeString md5(RuntimeString text);
    /// The hexadecimal form of a 64-bit integer given in decimal: its two's
    /// complement, leading zeros dropped (a 32-bit value comes zero-extended)
    static RuntimeString toHex(RuntimeString text);
    /// The client encoding, always "UTF8"
    static RuntimeString pgClientEncoding();

    // Slicing, searching and assembling. Positions and counts are in UTF-8
    // characters. Temporary arguments are released, also when the function
    // raises, unless the result is the argument itself. A slice of a
    // persistent or borrowed text refers to its bytes, a slice of a
    // temporary is a copy.

    /// The text without leading (flags bit 0) and trailing (bit 1)
    /// characters that occur in characters
    static RuntimeString trim(RuntimeString text, RuntimeString characters, int32_t flags);
    /// The text cut or filled on the left with repetitions of fill to length characters
    static RuntimeString lpad(RuntimeString text, int32_t length, RuntimeString fill);
    /// The text cut or filled on the right with repetitions of fill to length characters
    static RuntimeString rpad(RuntimeString text, int32_t length, RuntimeString fill);
    /// The characters at positions start .. start + count - 1 (1-based)
    /// that exist; a negative count raises "negative substring length not
    /// allowed" (22011)
    static RuntimeString substring(RuntimeString text, int32_t start, int32_t count);
    /// The first n characters; for negative n all but the last |n|
    static RuntimeString leftPart(RuntimeString text, int32_t n);
    /// The last n characters; for negative n all but the first |n|
    static RuntimeString rightPart(RuntimeString text, int32_t n);
    /// The 1-based character position of the first occurrence of needle in
    /// haystack, 0 for none; the empty needle occurs at 1
    static int32_t position(RuntimeString needle, RuntimeString haystack);
    /// Field n (from 1) of the text cut at every delimiter; the null marker
    /// for an empty delimiter, n <= 0 or a field that does not exist (the
    /// empty text has the one empty field 1)
    static RuntimeString splitPart(RuntimeString text, RuntimeString delimiter, int32_t n);
    /// The text with every non-overlapping occurrence of search, left to
    /// right, replaced by replacement
    static RuntimeString replace(RuntimeString text, RuntimeString search, RuntimeString replacement);
    /// The first start - 1 characters, the insertion, and the text from
    /// character start + count on; start below 1 raises "negative substring
    /// length not allowed" (22011)
    static RuntimeString overlay(RuntimeString text, RuntimeString insertion, int32_t start, int32_t count);
    /// n copies of the text, the empty string for n <= 0
    static RuntimeString repeat(RuntimeString text, int32_t n);
    /// The count texts of values back to back; every entry is taken over:
    /// emptied and released when temporary
    static RuntimeString concat(RuntimeString* values, uint32_t count);
    /// The non-NULL values among values[1 .. count - 1] joined by the
    /// separator values[0]; a null flag of 1 marks a NULL value, any other
    /// non-zero flag a NULL separator, which gives RuntimeString::nullMarker.
    /// Taken entries are emptied and released when temporary.
    static RuntimeString concatWithSeparator(RuntimeString* values, const bool* nulls, uint32_t count);
    /// The text with each character of source replaced by the character of
    /// target at the same index, or dropped when target is shorter; for a
    /// character that occurs more than once in source the last occurrence
    /// decides
    static RuntimeString translate(RuntimeString text, RuntimeString source, RuntimeString target);
    /// Is the text in the constant table of short texts that the code
    /// generator builds for an IN list? The table is a header {shift, probe
    /// limit} and 16-byte slots of inline texts, an empty slot's first word
    /// being that of RuntimeString::nullMarker
    static bool probeInTable(RuntimeString text, const void* table);
    /// Are the first length bytes of the text (at most an inline string's)
    /// in such a table? False for a shorter text; a long temporary text is
    /// released
    static bool probePrefixInTable(RuntimeString text, uint32_t length, const void* table);
    /// The hash that places an inline text in an IN-list table: the folded
    /// 128-bit product of the keyed words, then two xor-shift steps
    static uint64_t probeHash(RuntimeString text)
    {
        unsigned __int128 product = static_cast<unsigned __int128>(text.word0 ^ 0xd6d018f5ull) * (text.word1 ^ 0xa2aa033bull);
        uint64_t h = static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
        h = (h ^ (h >> 37)) * 0x165667919e3779f9ull;
        return h ^ (h >> 32);
    }

    // Quoting and escaped output. Temporary arguments are released, also
    // when the function raises.

    /// The parts of a qualified name as a one-dimensional text array:
    /// unquoted parts with ASCII letters in lower case, quoted ones without
    /// their quotes, or with them as written when they hold a double quote,
    /// a comma or a backslash. White space is no part of a name. Text
    /// directly after a part raises only when strict.
    /// Errors (42601): "string is not a valid identifier", "string contains
    /// empty identifier" (a '.' with nothing before it), "string contains
    /// empty quoted identifier".
    static RuntimeString parseIdentifier(RuntimeString text, bool strict);
    /// The text as an identifier: unchanged when it is not empty, consists
    /// of lower-case ASCII letters, '_' and (not first) digits and is no
    /// keyword other than an unreserved one, else in double quotes with
    /// inner double quotes doubled
    static RuntimeString quoteIdentifier(RuntimeString text);
    /// The text in single quotes with single quotes and backslashes doubled,
    /// preceded by an E when it holds a backslash
    static RuntimeString quoteLiteral(RuntimeString text);
    /// The keyword NULL, unquoted, for SQL NULL, else quoteLiteral of the text
    static RuntimeString quoteNullable(RuntimeString text, bool isNull);

    // LIKE with constant patterns. A program is built at compile time from
    // the pattern cut at every '%' (at least two segments: the prefix, the
    // middle segments, which are never empty, and the suffix). Its words are
    // unsigned 32-bit little-endian: the number m of middle segments, the
    // prefix length, the suffix length, the m middle lengths, the total
    // length; then a record per middle segment; then the bytes of the prefix,
    // the suffix and the middle segments. The matchers release a temporary
    // text on every path.

    /// The program for a pattern without '_': each record is the critical
    /// position and shift code of the segment
    static std::vector<char> buildLikeProgram(const std::vector<std::string_view>& segments);
    /// The program for a pattern with '_': each record is the number of '_'
    /// before the first other byte, the length of the run of other bytes
    /// starting there, and the critical position and shift code of that run;
    /// a segment of only '_' has its length and three zeros
    static std::vector<char> buildLikeProgramWithUnderscore(const std::vector<std::string_view>& segments);
    /// Does text match the program of buildLikeProgram?
    static bool likeProgram(RuntimeString text, const char* program);
    /// Does text match the program of buildLikeProgramWithUnderscore? '_'
    /// matches one character
    static bool likeProgramWithUnderscore(RuntimeString text, const char* program);
    /// Does text match the pattern? '%' matches any characters, '_' one
    /// character, the escape byte (escape of one byte; empty for none) makes
    /// the next pattern byte literal; every other byte matches itself. An
    /// escape of more than one byte raises "invalid escape string" (22019).
    /// Temporary arguments are released, also when raising.
    static bool like(RuntimeString text, RuntimeString pattern, RuntimeString escape);
    /// As like, literal characters compared by their lower-case mappings; a
    /// middle segment of more than 1024 characters raises "limit pattern too
    /// long" (54000)
    static bool ilike(RuntimeString text, RuntimeString pattern, RuntimeString escape);
    /// The position behind the leftmost match in [begin, end) of a LIKE
    /// segment [segment, segmentEnd) that holds no unescaped '%': '_'
    /// matches one character, the escape byte (-1 for none) makes the next
    /// byte literal, a trailing escape byte matches nothing; nullptr for no
    /// match. The segment's literal prefix (up to 1024 bytes) is searched
    /// as a substring, the rest compared at each occurrence.
    static const char* findLikeSegment(const char* begin, const char* end, const char* segment, const char* segmentEnd, int escape);
    /// As findLikeSegment, characters compared by their lower-case
    /// mappings; a segment of more than 1024 characters raises "limit
    /// pattern too long" (54000)
    static const char* findLikeSegmentFolded(const char* begin, const char* end, const char* segment, const char* segmentEnd, int escape);
    /// The failure table of a Knuth-Morris-Pratt search for entries:
    /// borders[i] is the length of the longest proper border of entries[0..i]
    static void likeSegmentBorders(const uint32_t* entries, uint32_t count, uint32_t* borders);
    /// Does text begin with prefix?
    static bool startsWith(RuntimeString text, RuntimeString prefix);
    /// The critical factorization of a needle: the index of the last byte of
    /// its left part (all bits set for none) and the shift code, whose bit 0
    /// marks a periodic needle and whose other bits are the shift after a
    /// mismatch in the left part
    static std::pair<uint32_t, uint32_t> criticalFactorization(const char* bytes, uint32_t length);
    /// The leftmost occurrence of the needle in [begin, end) that leaves room
    /// for remaining bytes from its start on; nullptr for none. critical and
    /// shift are the needle's critical factorization.
    static const char* findSubstring(const char* begin, const char* end, const char* needle, uint32_t length, uint32_t remaining, uint32_t critical, uint32_t shift);

    // Regular expressions (patterns as RegexPattern reads them). The flags
    // text gives the options word of RegexPattern: 'g' (global) and the
    // option letters b c e i m n p q s t w x, the last of conflicting letters
    // deciding. Temporary arguments are released, also when the function
    // raises.

    /// The options word of a flags text; a byte of 0xC0 or above raises
    /// "invalid regex flag", any other unknown byte "invalid flag {0}" (42601)
    static int32_t analyzeRegexFlags(RuntimeString flags);
    /// The first match as an array: the whole match when the pattern has no
    /// capture groups, else one element per group (NULL for a group that
    /// took no part); RuntimeString::nullMarker without a match. 'g' raises
    /// "regexp_match does not support the \"global\" option" (42601).
    static RuntimeString regexpMatch(RuntimeString text, RuntimeString pattern, RuntimeString flags);
    /// The text with the first match, or with 'g' every match, replaced;
    /// in replacement \1 to \9 stand for a group, \& for the whole match and
    /// \\ for one backslash
    static RuntimeString regexpReplace(RuntimeString text, RuntimeString pattern, RuntimeString replacement, RuntimeString flags);
    /// The pieces of the text between matches as an array, empty pieces
    /// included; 'g' raises "regexp_split_to_array does not support the
    /// \"global\" option" (42601)
    static RuntimeString regexpSplitToArray(RuntimeString text, RuntimeString pattern, RuntimeString flags);
    /// What a capture group gives in a match array when it took no part
    enum class MissingGroup : uint8_t {
        /// The empty text (regexp_match)
        Empty,
        /// NULL, also when the group matched the empty text (regexp_matches)
        NullOrEmpty
    };
    /// The text array of one match (groups as RegexPattern::search fills
    /// them): the whole match without capture groups (the empty text for an
    /// empty match), else one element per group, a missing one as given
    static RuntimeString regexMatchArray(std::string_view text, const std::vector<RegexSpan>& groups, MissingGroup missing);
    /// The SQL function format: values[0] is the format string, the others
    /// are the arguments as text, types their SQL type ids, nulls their NULL
    /// flags. Directives %[n$][-][width | *[n$]]s, I or L insert an argument
    /// as it is, through quoteIdentifier or through quoteLiteral (NULL: empty,
    /// an error, the keyword NULL), padded with spaces to the width in
    /// characters; a width argument must be of an integer-like type; %% is
    /// one '%'. A NULL format string gives the null marker. Every error is a
    /// syntax error (42601). Temporary values are released.
    static RuntimeString format(RuntimeString* values, const uint8_t* types, const bool* nulls, uint32_t count);

    // The string-concatenating aggregate (value, separator). Its state is a
    // string used as a growing buffer: each value preceded by its separator,
    // then in the last eight bytes the used length and the length of the
    // first separator (u32 each). Every function consumes its state and
    // releases temporary values and separators, except that the source of a
    // merge or a copy stays with the row that holds it, whatever its storage
    // class; a state whose parts would pass RuntimeString::maxLength - 8
    // bytes raises the value limit's 54000.

    /// A new state holding separator and value
    static RuntimeString aggregateInitialize(RuntimeString value, RuntimeString separator);
    /// The state with separator (unless separatorIsNull) and value appended
    static RuntimeString aggregateConcat(RuntimeString state, RuntimeString value, RuntimeString separator, bool separatorIsNull);
    /// One state holding the parts of A, then those of B; B is left as it
    /// is, and not released
    static RuntimeString aggregateMerge(RuntimeString a, RuntimeString b);
    /// A state of its own with the same parts, which appending to either
    /// leaves the other as it is; the source is not released
    static RuntimeString aggregateCopy(RuntimeString state);
    /// The aggregate's text: the state without the first separator. The
    /// state is left as it is.
    static RuntimeString aggregateFinalize(RuntimeString state);
    /// The text of the group's input repeated n times; n = 0 gives the empty text
    static RuntimeString aggregateDuplicateFinalize(RuntimeString state, uint64_t n);
    // Plot data. Both take over every text of their array (the entry is
    // cleared) and release the temporaries, also when raising. Names, marks,
    // fields and quoted values are written as JSON strings, escaped.

    /// One JSON object of count / 2 members from the texts name, value,
    /// name, value...: values of types bool (t... gives true, else false)
    /// and the numeric types unquoted (a text that is no JSON number, such
    /// as NaN, quoted), every other type quoted; a NULL gives null, quoted
    /// for quoted types. types and nulls hold one byte per member.
    static RuntimeString generatePlotTuple(RuntimeString* values, const uint8_t* types, const bool* nulls, uint32_t count);
    /// The chart specification of the texts dataset (a JSON array's
    /// elements, written unchanged), mark and channel specifications
    /// "[channel [type] =] field"; an unnamed channel is x, y, color, shape,
    /// tooltip by position, then "error"; the default type is quantitative
    /// for x and y, else nominal
    static RuntimeString generatePlotDescriptor(RuntimeString* values, int32_t count);

    /// The offset of the leftmost occurrence of needle in bytes at or after
    /// from, npos when there is none; the empty needle is found at from. The
    /// search takes time linear in the sizes also where the needle repeats
    /// its own prefix
    static size_t findBytes(std::string_view bytes, std::string_view needle, size_t from = 0);

    // UTF-8 stepping without validation. A lead byte spans as many bytes as
    // it has leading one bits; a byte below 0x80 and a continuation byte
    // span one, 0xFF spans seven.

    /// The number of characters; a character that runs past the end counts once
    static uint32_t utf8CharacterCount(const char* bytes, uint32_t length);
    /// The byte offset behind the first n characters; length when there are
    /// no more than n characters
    static uint32_t utf8CharacterOffset(const char* bytes, uint32_t length, uint32_t n);
    /// Decodes the character at position into codePoint and returns the
    /// position behind it; a character cut off by end decodes as '?' and
    /// returns end, a continuation byte or 0xFE/0xFF decodes as 0
    static const char* utf8Decode(const char* position, const char* end, uint32_t& codePoint);
    /// Writes the 1- to 6-byte form of a code point below 2^31 and returns
    /// the position behind it; larger code points write nothing
    static char* utf8Encode(char* destination, uint32_t codePoint);
    /// The number of bytes utf8Encode writes for a code point: 1 to 6, 0
    /// from 2^31 on
    static uint32_t utf8EncodedLength(uint32_t codePoint);
    /// Writes the UTF-8 form of a Unicode scalar value and returns the
    /// position behind it; 0, surrogates and code points above U+10FFFF,
    /// which have no valid UTF-8 form, raise 42601 "invalid code point {0}"
    static char* utf8EncodeValid(char* destination, uint32_t codePoint);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of TextRuntime that generated code calls.
/// A string parameter is a data128 passed as its two words.
struct TextRuntime::Descriptors {
    static const RuntimeFunctionDescriptor makePersistentTransient;
    static const RuntimeFunctionDescriptor makeTemporaryTransient;
    static const RuntimeFunctionDescriptor makeTemporaryTransientNull;
    static const RuntimeFunctionDescriptor makeTransientTemporary;
    static const RuntimeFunctionDescriptor freeTemporary;
    static const RuntimeFunctionDescriptor freeTransient;
    static const RuntimeFunctionDescriptor storeOwning;
    static const RuntimeFunctionDescriptor storeOwningHandlingNull;
    static const RuntimeFunctionDescriptor storeOwningPersistent;
    static const RuntimeFunctionDescriptor storeOwningPersistentHandlingNull;
    static const RuntimeFunctionDescriptor storeTransient;
    static const RuntimeFunctionDescriptor storeTransientHandlingNull;
    static const RuntimeFunctionDescriptor initSharedStrings;
    static const RuntimeFunctionDescriptor storeOwningShared;
    static const RuntimeFunctionDescriptor clearOwning;
    static const RuntimeFunctionDescriptor updateOwning;
    static const RuntimeFunctionDescriptor updateOwningOwnCopy;
    static const RuntimeFunctionDescriptor updateOwningHandlingNull;
    static const RuntimeFunctionDescriptor updateOwningPersistent;
    static const RuntimeFunctionDescriptor updateOwningPersistentHandlingNull;
    static const RuntimeFunctionDescriptor serializeString;
    static const RuntimeFunctionDescriptor deserializeString;
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor initializeStringTarget;
    static const RuntimeFunctionDescriptor finishStringTarget;
    static const RuntimeFunctionDescriptor compareEq;
    static const RuntimeFunctionDescriptor compareEqNonOwning;
    static const RuntimeFunctionDescriptor compareEqWithUnderscore;
    static const RuntimeFunctionDescriptor compare;
    static const RuntimeFunctionDescriptor hash;
    static const RuntimeFunctionDescriptor charLength;
    static const RuntimeFunctionDescriptor byteLength;
    static const RuntimeFunctionDescriptor bitLength;
    static const RuntimeFunctionDescriptor boundCheck;
    static const RuntimeFunctionDescriptor boundTrap;
    static const RuntimeFunctionDescriptor toAscii;
    static const RuntimeFunctionDescriptor likeProgram;
    static const RuntimeFunctionDescriptor likeProgramWithUnderscore;
    static const RuntimeFunctionDescriptor startsWith;
    static const RuntimeFunctionDescriptor like;
    static const RuntimeFunctionDescriptor ilike;
    static const RuntimeFunctionDescriptor analyzeRegexFlags;
    static const RuntimeFunctionDescriptor regexpMatch;
    static const RuntimeFunctionDescriptor regexpReplace;
    static const RuntimeFunctionDescriptor regexpSplitToArray;
    static const RuntimeFunctionDescriptor format;
    static const RuntimeFunctionDescriptor aggregateInitialize;
    static const RuntimeFunctionDescriptor aggregateConcat;
    static const RuntimeFunctionDescriptor aggregateMerge;
    static const RuntimeFunctionDescriptor aggregateCopy;
    static const RuntimeFunctionDescriptor aggregateFinalize;
    static const RuntimeFunctionDescriptor aggregateDuplicateFinalize;
    static const RuntimeFunctionDescriptor trim;
    static const RuntimeFunctionDescriptor lpad;
    static const RuntimeFunctionDescriptor rpad;
    static const RuntimeFunctionDescriptor substring;
    static const RuntimeFunctionDescriptor leftPart;
    static const RuntimeFunctionDescriptor rightPart;
    static const RuntimeFunctionDescriptor position;
    static const RuntimeFunctionDescriptor splitPart;
    static const RuntimeFunctionDescriptor replace;
    static const RuntimeFunctionDescriptor overlay;
    static const RuntimeFunctionDescriptor repeat;
    static const RuntimeFunctionDescriptor concat;
    static const RuntimeFunctionDescriptor concatWithSeparator;
    static const RuntimeFunctionDescriptor translate;
    static const RuntimeFunctionDescriptor probeInTable;
    static const RuntimeFunctionDescriptor probePrefixInTable;
    static const RuntimeFunctionDescriptor parseIdentifier;
    static const RuntimeFunctionDescriptor quoteIdentifier;
    static const RuntimeFunctionDescriptor quoteLiteral;
    static const RuntimeFunctionDescriptor quoteNullable;
    static const RuntimeFunctionDescriptor md5;
    static const RuntimeFunctionDescriptor lower;
    static const RuntimeFunctionDescriptor upper;
    static const RuntimeFunctionDescriptor initCap;
    static const RuntimeFunctionDescriptor chr;
    static const RuntimeFunctionDescriptor ascii;
    static const RuntimeFunctionDescriptor reverse;
    static const RuntimeFunctionDescriptor toHex;
    static const RuntimeFunctionDescriptor pgClientEncoding;
    static const RuntimeFunctionDescriptor generatePlotDescriptor;
    static const RuntimeFunctionDescriptor generatePlotTuple;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
