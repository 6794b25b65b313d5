#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TypeLogic;
//---------------------------------------------------------------------------
// The logic objects of the type units that exist so far; logicForType
// dispatches to them by type id. Each is a constant-initialised static object
// of its unit, usable at any time.
//---------------------------------------------------------------------------
/// The logic of unknown (id 0)
const TypeLogic& unknownLogic();
/// The logic of void (id 1)
const TypeLogic& voidLogic();
/// The logic of boolean (id 2)
const TypeLogic& boolLogic();
/// The logic of smallint (id 3)
const TypeLogic& smallIntLogic();
/// The logic of integer (id 4)
const TypeLogic& integerLogic();
/// The logic of bigint (id 5)
const TypeLogic& bigIntLogic();
/// The logic of numeric (id 6)
const TypeLogic& numericLogic();
/// The logic of bignumeric (id 7)
const TypeLogic& bigNumericLogic();
/// The logic of double precision (id 8)
const TypeLogic& doubleLogic();
/// The logic of char(1) (id 9)
const TypeLogic& char1Logic();
/// The logic of char(n) (id 10)
const TypeLogic& charLogic();
/// The logic of text and varchar (id 11)
const TypeLogic& textLogic();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
