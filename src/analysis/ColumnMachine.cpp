// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ColumnMachine.h"

#include "analysis/ChannelSource.h"

#include <muParserBytecode.h>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// muparser's own comparisons and logic turn a NaN into 0 or 1, and its division gives infinity
// for a zero divisor, which a later comparison or division hides again. Our operators keep a
// null a null: any operand that is not a finite number gives NaN, and so does a zero divisor.
inline bool finite2(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}
inline double add(double a, double b)
{
    // A NaN operand makes the sum NaN by itself, so sums, differences and products need no test.
    // An infinity passes through here until a tested operator or function meets it.
    return a + b;
}
inline double sub(double a, double b)
{
    return a - b;
}
inline double mul(double a, double b)
{
    return a * b;
}
inline double div(double a, double b)
{
    return finite2(a, b) && b != 0 ? a / b : kNull;
}
inline double pow(double a, double b)
{
    // std::pow gives 1 for a NaN base with exponent 0, which would hide a null, so the operands
    // are tested first.
    return finite2(a, b) ? std::pow(a, b) : kNull;
}
inline double truth(bool finite, bool value)
{
    // Comparisons with NaN come out false (and != true), so the finite test is passed separately
    // and overrides the value.
    return finite ? (value ? 1.0 : 0.0) : kNull;
}
inline double lt(double a, double b)
{
    return truth(finite2(a, b), a < b);
}
inline double gt(double a, double b)
{
    return truth(finite2(a, b), a > b);
}
inline double le(double a, double b)
{
    return truth(finite2(a, b), a <= b);
}
inline double ge(double a, double b)
{
    return truth(finite2(a, b), a >= b);
}
inline double eq(double a, double b)
{
    return truth(finite2(a, b), a == b);
}
inline double ne(double a, double b)
{
    return truth(finite2(a, b), a != b);
}
inline double land(double a, double b)
{
    // Both operands must be finite, even where one would decide the result: 0 && null is null, and
    // so is 1 || null.
    return truth(finite2(a, b), a != 0 && b != 0);
}
inline double lor(double a, double b)
{
    return truth(finite2(a, b), a != 0 || b != 0);
}
inline double neg(double a)
{
    return -a;
}
double fnMin(const double *v, int n)
{
    double r = v[0];
    // Starts at 0, not 1, so that v[0] is tested too. Once r is null it stays null: 3, null, 1
    // gives 3, null, null. There must be at least one argument, since v[0] is read before the
    // loop.
    for (int i = 0; i < n; ++i)
        r = std::isfinite(v[i]) && std::isfinite(r) ? std::min(r, v[i]) : kNull;
    return r;
}
double fnMax(const double *v, int n)
{
    double r = v[0];
    for (int i = 0; i < n; ++i)
        r = std::isfinite(v[i]) && std::isfinite(r) ? std::max(r, v[i]) : kNull;
    return r;
}

// One operator as the parser is told of it. The same function pointer later identifies the
// operator in the bytecode.
struct Binary {
    double (*fun)(double, double);
    const char *name;
    int precedence;
    mu::EOprtAssociativity associativity;
};
// The order is tied to the ops array in prepare(): entry i here becomes ops[i] there. Adding or
// moving an operator in one list alone makes the machine compute the wrong operation.
constexpr Binary kBinary[] = {
    {lor, "||", mu::prLOR, mu::oaLEFT},    {land, "&&", mu::prLAND, mu::oaLEFT},
    {lt, "<", mu::prCMP, mu::oaLEFT},      {gt, ">", mu::prCMP, mu::oaLEFT},
    {le, "<=", mu::prCMP, mu::oaLEFT},     {ge, ">=", mu::prCMP, mu::oaLEFT},
    {eq, "==", mu::prCMP, mu::oaLEFT},     {ne, "!=", mu::prCMP, mu::oaLEFT},
    {add, "+", mu::prADD_SUB, mu::oaLEFT}, {sub, "-", mu::prADD_SUB, mu::oaLEFT},
    {mul, "*", mu::prMUL_DIV, mu::oaLEFT}, {div, "/", mu::prMUL_DIV, mu::oaLEFT},
    {pow, "^", mu::prPOW, mu::oaRIGHT},
};

// out may be the same block as a, because row i is read before it is written.
template <typename F> void apply2(const double *a, const double *b, double *out, qsizetype n, F f)
{
    for (qsizetype i = 0; i < n; ++i)
        out[i] = f(a[i], b[i]);
}

bool sameFunction(const mu::generic_callable_type &cb, auto *fun)
{
    // The bytecode keeps a function as an erased pointer, so it is recognised by its address, and
    // only when no user data goes with it.
    return cb._pUserData == nullptr && cb._pRawFun == reinterpret_cast<mu::erased_fun_type>(fun);
}

} // namespace

void ColumnMachine::setUpParser(mu::ParserBase &p)
{
    // Must come before the definitions below: muparser refuses an operator named like one of its
    // built-in ones while those are enabled.
    p.EnableBuiltInOprt(false);
    for (const Binary &b : kBinary)
        p.DefineOprt(b.name, b.fun, unsigned(b.precedence), b.associativity, true);
    p.DefineInfixOprt("-", neg);
    // These take the place of muparser's own min and max, so that a null argument gives null.
    p.DefineFun("min", fnMin);
    p.DefineFun("max", fnMax);
}

// Translates the bytecode step for step and follows the stack depth on the way, so that the blocks
// can be allocated before run(). After a false return m_steps may be partly filled, so run() must
// not follow.
bool ColumnMachine::prepare(const mu::ParserBase &parser, qsizetype blockRows)
{
    m_steps.clear();
    const mu::ParserByteCode &code = parser.GetByteCode();
    const mu::SToken *tok = code.GetBase();
    int depth = 0, maxDepth = 0;
    for (std::size_t k = 0; k < code.GetSize() && tok[k].Cmd != mu::cmEND; ++k) {
        const mu::SToken &t = tok[k];
        Step s{};
        int pushes = 1, pops = 0;
        switch (t.Cmd) {
        case mu::cmVAR:
            s.op = Op::Var;
            // The caller's buffer itself, not a copy: it must stay at this address for as long as
            // run() is used.
            s.var = t.Val.ptr;
            break;
        case mu::cmVAL:
            s.op = Op::Val;
            s.b = t.Val.data2;
            break;
        case mu::cmVARPOW2:
        case mu::cmVARPOW3:
        case mu::cmVARPOW4:
            s.op = Op::VarPow;
            s.var = t.Val.ptr;
            s.argc = t.Cmd == mu::cmVARPOW2 ? 2 : t.Cmd == mu::cmVARPOW3 ? 3 : 4;
            break;
        // Stands for var * a + b as a single step.
        case mu::cmVARMUL:
            s.op = Op::VarMul;
            s.var = t.Val.ptr;
            s.a = t.Val.data;
            s.b = t.Val.data2;
            break;
        case mu::cmIF:
            // The condition stays on the stack below both branches, so the depth does not change
            // until EndIf.
            s.op = Op::If; // the condition moves to the select at EndIf
            pushes = 0;
            break;
        case mu::cmELSE:
            s.op = Op::Else;
            pushes = 0;
            break;
        case mu::cmENDIF:
            s.op = Op::EndIf; // condition, then, else -> one
            // For c ? a : b three values are on the stack and one remains, a net change of minus
            // two.
            pops = 2;
            pushes = 0;
            break;
        case mu::cmFUNC: {
            s.cb = t.Fun.cb;
            s.argc = t.Fun.argc;
            if (s.argc == 1) {
                s.op = sameFunction(s.cb, neg) ? Op::Neg : Op::Fun1;
                pops = 1;
            } else if (s.argc == 2) {
                static constexpr Op ops[] = {Op::Or,  Op::And, Op::Lt, Op::Gt,  Op::Le,
                                             Op::Ge,  Op::Eq,  Op::Ne, Op::Add, Op::Sub,
                                             Op::Mul, Op::Div, Op::Pow};
                // Fun2 stays for any two-argument function that is not in kBinary; it is then
                // called through its pointer once per row.
                s.op = Op::Fun2;
                for (std::size_t i = 0; i < std::size(kBinary); ++i)
                    if (sameFunction(s.cb, kBinary[i].fun))
                        s.op = ops[i];
                pops = 2;
            } else if (s.argc == 3) {
                s.op = Op::Fun3;
                pops = 3;
            } else if (s.argc < 0) {
                // muparser marks a function with a variable number of arguments by a negative
                // count: -3 means three arguments on the stack.
                s.op = Op::FunN;
                s.argc = -s.argc;
                pops = s.argc;
            } else {
                return false; // no-argument functions (rnd) have no place in a column
            }
            break;
        }
        default:
            return false;
        }
        depth += pushes - pops;
        // Adding pops back counts the result on top of its operands, so this may exceed the real
        // peak by one: an addition at depth 2 gives 3. It errs on the large side.
        maxDepth = std::max(maxDepth, depth + pops);
        m_steps.push_back(s);
    }
    // A formula must leave exactly one value, which run() then expects in slot 0.
    if (depth != 1 || m_steps.empty())
        return false;
    // Each slot has a block of its own for results, while m_stack says where the slot's current
    // values lie: in that block or in a variable's buffer.
    m_scratch.assign(std::size_t(maxDepth + 1), std::vector<double>(std::size_t(blockRows)));
    m_stack.assign(std::size_t(maxDepth + 1), nullptr);
    return true;
}

void ColumnMachine::run(qsizetype n, double *out)
{
    int top = -1;
    std::vector<int> conditions; // stack slots of the open conditions
    for (const Step &s : m_steps) {
        switch (s.op) {
        case Op::Var:
            // No copy is made. The steps below therefore write to m_scratch and not through
            // m_stack, or they would overwrite the input values.
            m_stack[std::size_t(++top)] = s.var;
            continue;
        case Op::Val: {
            double *d = m_scratch[std::size_t(++top)].data();
            std::fill(d, d + n, s.b);
            m_stack[std::size_t(top)] = d;
            continue;
        }
        case Op::VarPow: {
            double *d = m_scratch[std::size_t(++top)].data();
            for (qsizetype i = 0; i < n; ++i) {
                const double v = s.var[i];
                d[i] = s.argc == 2 ? v * v : s.argc == 3 ? v * v * v : v * v * v * v;
            }
            m_stack[std::size_t(top)] = d;
            continue;
        }
        case Op::VarMul: {
            double *d = m_scratch[std::size_t(++top)].data();
            for (qsizetype i = 0; i < n; ++i)
                d[i] = s.var[i] * s.a + s.b;
            m_stack[std::size_t(top)] = d;
            continue;
        }
        case Op::If:
            // The branches are computed in the slots above this one. Conditions nest, hence a
            // stack of slots.
            conditions.push_back(top);
            continue;
        case Op::Else:
            continue;
        case Op::EndIf: {
            // With the condition in slot 0, the branches lie in slots 1 and 2; the result goes to
            // slot 0 and top falls from 2 to 0.
            const int c = conditions.back();
            conditions.pop_back();
            const double *cond = m_stack[std::size_t(c)];
            const double *a = m_stack[std::size_t(top - 1)];
            const double *b = m_stack[std::size_t(top)];
            double *d = m_scratch[std::size_t(c)].data();
            // The condition may lie in the block being written, so its value for row i is read
            // before d[i] is set.
            for (qsizetype i = 0; i < n; ++i)
                d[i] = std::isfinite(cond[i]) ? (cond[i] != 0 ? a[i] : b[i]) : kNull;
            m_stack[std::size_t(c)] = d;
            top = c;
            continue;
        }
        case Op::Neg:
        case Op::Fun1: {
            const double *a = m_stack[std::size_t(top)];
            double *d = m_scratch[std::size_t(top)].data();
            if (s.op == Op::Neg)
                for (qsizetype i = 0; i < n; ++i)
                    d[i] = -a[i];
            else
                for (qsizetype i = 0; i < n; ++i)
                    d[i] = s.cb.call_fun<1>(a[i]);
            m_stack[std::size_t(top)] = d;
            continue;
        }
        case Op::Fun3: {
            const double *a = m_stack[std::size_t(top - 2)];
            const double *b = m_stack[std::size_t(top - 1)];
            const double *c = m_stack[std::size_t(top)];
            top -= 2;
            double *d = m_scratch[std::size_t(top)].data();
            for (qsizetype i = 0; i < n; ++i)
                d[i] = s.cb.call_fun<3>(a[i], b[i], c[i]);
            m_stack[std::size_t(top)] = d;
            continue;
        }
        case Op::FunN: {
            // Moves top to the first argument's slot, where the result will go. With three
            // arguments and top 4 the arguments are in slots 2, 3 and 4, and top becomes 2.
            top -= s.argc - 1;
            m_args.resize(std::size_t(s.argc));
            double *d = m_scratch[std::size_t(top)].data();
            for (qsizetype i = 0; i < n; ++i) {
                // The function wants its arguments side by side, but they lie in separate columns,
                // so each row is gathered first. This also reads the first argument before d,
                // possibly the same block, is written.
                for (int k = 0; k < s.argc; ++k)
                    m_args[std::size_t(k)] = m_stack[std::size_t(top + k)][i];
                d[i] = s.cb.call_multfun(m_args.data(), s.argc);
            }
            m_stack[std::size_t(top)] = d;
            continue;
        }
        default:
            break;
        }
        // Two operands.
        const double *a = m_stack[std::size_t(top - 1)];
        const double *b = m_stack[std::size_t(top)];
        --top;
        double *d = m_scratch[std::size_t(top)].data();
        // The known operators are named directly, so that the compiler can inline them into the
        // loop instead of calling through the step's pointer.
        switch (s.op) {
        case Op::Add:
            apply2(a, b, d, n, add);
            break;
        case Op::Sub:
            apply2(a, b, d, n, sub);
            break;
        case Op::Mul:
            apply2(a, b, d, n, mul);
            break;
        case Op::Div:
            apply2(a, b, d, n, div);
            break;
        case Op::Pow:
            apply2(a, b, d, n, pow);
            break;
        case Op::Lt:
            apply2(a, b, d, n, lt);
            break;
        case Op::Gt:
            apply2(a, b, d, n, gt);
            break;
        case Op::Le:
            apply2(a, b, d, n, le);
            break;
        case Op::Ge:
            apply2(a, b, d, n, ge);
            break;
        case Op::Eq:
            apply2(a, b, d, n, eq);
            break;
        case Op::Ne:
            apply2(a, b, d, n, ne);
            break;
        case Op::And:
            apply2(a, b, d, n, land);
            break;
        case Op::Or:
            apply2(a, b, d, n, lor);
            break;
        default:
            apply2(a, b, d, n, [&](double x, double y) { return s.cb.call_fun<2>(x, y); });
            break;
        }
        m_stack[std::size_t(top)] = d;
    }
    // The copy is needed even for a formula that is a single variable, where slot 0 points at the
    // input buffer.
    std::copy(m_stack[0], m_stack[0] + n, out);
}

} // namespace tq
