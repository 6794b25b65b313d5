#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Operator;
//---------------------------------------------------------------------------
/// Prepares the input of an update or delete for translation. The rows an
/// update or delete changes arrive through a sort by tuple id, which also
/// makes sure that every row is found before the first one changes. Stand-in
/// until sorts are translated: such a sort (no limit, offset or DISTINCT)
/// becomes a temp of its input, which keeps the separation of reading and
/// writing but not the order; with a sort translator nothing changes.
void prepareWriterInput(Operator& writer);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
