#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/Statement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// COPY table FROM a file or the client: runs the plan of an insert over a
/// CSV scan. It answers no rows; a scan with an empty file name reads the
/// data the client sends.
class CopyFromStatement : public QueryStatement {
    public:
    /// Constructor from the plan root, the insert
    explicit CopyFromStatement(OperatorPtr planRoot);
    /// Destructor
    ~CopyFromStatement() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
