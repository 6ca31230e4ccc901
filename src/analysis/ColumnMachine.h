// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <muParser.h>

#include <vector>

namespace tq {

// Runs a formula that muparser has compiled a column at a time: each step of muparser's
// bytecode processes a whole block of rows in one tight loop, where muparser's own bulk mode
// interprets the bytecode once per row. The formula's variables are muparser's, bound to
// buffers that hold the block's input values.
//
// Both branches of c ? a : b are computed and the rows pick theirs; a null condition gives a
// null.
class ColumnMachine {
public:
    // Reads the parser's bytecode. False when it holds a step the machine does not run (the
    // caller then uses muparser's own bulk evaluation).
    [[nodiscard]] bool prepare(const mu::ParserBase &parser, qsizetype blockRows);
    // Evaluates the first n rows of the bound buffers (n <= blockRows) into out.
    void run(qsizetype n, double *out);

    // The operator functions the parser is set up with; the machine runs them inline.
    static void setUpParser(mu::ParserBase &parser);

private:
    enum class Op {
        Var,
        Val,
        VarPow,
        VarMul,
        Add,
        Sub,
        Mul,
        Div,
        Pow,
        Lt,
        Gt,
        Le,
        Ge,
        Eq,
        Ne,
        And,
        Or,
        Neg,
        Fun1,
        Fun2,
        Fun3,
        FunN,
        If,
        Else,
        EndIf,
    };
    struct Step {
        Op op;
        const double *var = nullptr;
        double a = 0, b = 0;
        int argc = 0;
        mu::generic_callable_type cb{};
    };
    std::vector<Step> m_steps;
    std::vector<std::vector<double>> m_scratch; // one block per stack slot
    std::vector<const double *> m_stack;
    std::vector<double> m_args;
};

} // namespace tq
