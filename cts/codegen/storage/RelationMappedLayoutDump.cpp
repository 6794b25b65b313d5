/*
 * Prints a mapped relation's storage structure as C++-style struct text, taking names and types
 * from the catalog entry and null bits and the null byte count from the row layout. Nothing is
 * kept between calls; the stream receives all the output.
 */
#include "cts/codegen/storage/RelationMappedLayoutDump.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/storage/RelationMapped.hpp"
#include <ostream>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The declared type of a column by physical class
constexpr const char* mappedDumpTypeNames[] = {"bool", "int16_t", "int32_t", "int64_t", "uint32_t", "uint64_t", "data128_t", "double", "MatString"};
//---------------------------------------------------------------------------
/// The declared type of a column; empty for a class outside the table
const char* mappedDumpTypeName(TypeWord type)
// By the physical class
{
    auto physicalClass = static_cast<uint32_t>(physicalClassOf(type));
    // The position in the table is the class number, so the names must stay in the enum's numeric
    // order: 2 gives int32_t, 8 gives MatString, and 9 fails the bound check.
    return physicalClass < std::size(mappedDumpTypeNames) ? mappedDumpTypeNames[physicalClass] : "";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void dumpMappedLayout(std::ostream& out, const CatalogTableObject& entry, const RowLayout& rows)
// The block declaration, then the relation declaration; std::endl flushes every line
{
    const std::string& name = entry.name;
    out << "struct Block_" << name << " {" << std::endl;
    out << "   static constexpr unsigned blockSize = " << RelationMapped::blockSize << ";" << std::endl;
    out << "   static constexpr unsigned columnCount = " << entry.columns.size() << ";" << std::endl;
    // Entries are looked up by column index, so rows must already hold this entry's column types
    // in the same order.
    for (size_t index = 0; index < entry.columns.size(); ++index) {
        const TableColumn& column = entry.columns[index];
        // No line end is written here, so a nullable column's bit constant and its array share one
        // output line.
        if (typeword::isNullable(column.type)) out << "   static constexpr unsigned nullBit_" << column.name << " = " << rows.getEntries()[index].nullBit << ";";
        out << "   " << mappedDumpTypeName(column.type) << " " << column.name << "[blockSize];" << std::endl;
    }
    // Without null bytes both declarations are left out; with 2 null bytes and 65536 tuples the
    // indicators take 131072 bytes per block.
    if (rows.getNullByteCount()) {
        out << "   static constexpr unsigned nullBytes = " << rows.getNullByteCount() << ";" << std::endl;
        out << "   uint8_t nullIndicators[nullBytes*blockSize];" << std::endl;
    }
    out << "};" << std::endl;
    out << "struct Relation_" << name << " {" << std::endl;
    // Refers to the block's constant, which is why the block struct is printed first.
    out << "   static constexpr unsigned columnCount = Block_" << name << "::columnCount;" << std::endl;
    out << "   uint64_t size,capacity;" << std::endl;
    out << "   uint64_t sketches[columnCount];" << std::endl;
    // An array without a bound has to be the last member; with 3 columns, 16 + 24 = 40 bytes of
    // header words precede it.
    out << "   Block_" << name << " blocks[];" << std::endl;
    out << "};" << std::endl;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
