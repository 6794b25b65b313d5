#include "cts/codegen/storage/TilePathAccess.hpp"
#include "cts/algebra/Scan.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
// The frame of the path access: no expression names a path yet, so a tile
// has no computation states and every tile is scanned.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::string tilePathKey(const Expression* /*expression*/, const std::vector<ScanComputation>* /*computations*/)
// No key
{
    return {};
}
//---------------------------------------------------------------------------
IRBool emitTilePrologue(CodeGen& codegen, const std::vector<ScanComputation>* computations, IRPtr /*localState*/, uint64_t /*tuplesPerTile*/, std::vector<TilePathState>& states)
// One absent state per computation
{
    states.assign(computations ? computations->size() : 0, TilePathState{});
    return IRBool(codegen, true);
}
//---------------------------------------------------------------------------
SQLValue loadTilePathAttribute(CodeGen& codegen, const std::vector<TilePathState>& /*states*/, uint32_t /*index*/, IRUInt64 /*localTid*/, IRUInt64 /*stringsBase*/, IRValue& accessKind, TypeWord requested)
// The absent value, with the kind of a path the tile does not hold
{
    accessKind = IRUInt8(codegen, uint8_t(0));
    SQLValue result = sqlConstant(codegen, Value::makeNull(requested));
    result.nullIndicator = IRBool(codegen, true).id;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
