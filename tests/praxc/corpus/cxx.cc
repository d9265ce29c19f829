// C++ tokens: scope, member pointers, spaceship, literals.
auto x = a <=> b; auto y = a<=>b; auto z = a <= > b;
std::vector<std::vector<int>> v; a::b::c; ::global;
obj.*pm; ptr->*pm; a < ::b; x<:y:>;
int big = 1'000'000; double dd = 0x1.8p3; auto u = 12_km; auto s = "x"_s;
// Only )delim" ends the second raw string, so the )" inside it stays content.
auto r = R"(raw "string" \n)"; auto r2 = R"delim(a)" b)delim";
auto w = LR"(wide raw)"; auto u8s = u8R"(x)"; auto c8 = u8'c';
bool t = a and b or not c; int m = a bitand b bitor compl c;
x and_eq y; x or_eq y; x xor_eq y; x not_eq y; x xor y;
// Here >> closes two template argument lists, while >>= and >> stay shift operators.
template<class T> struct S { T t; }; S<S<int>>s2; a>>=b; a>>b;
