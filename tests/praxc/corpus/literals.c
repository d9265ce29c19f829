// Numbers, characters and strings.
double d[] = { 1.0, 1., .5, 1e10, 1e+10, 1E-10, 0x1p-3, 0x1.8P+4, 1.2.3.4,
               0x1e+1, 08, 0777, 123abc, 1_000, 0b1010, 10u, 10ul, 10LL,
               1.5f, 1.5L, 0x, 1e, .e1, 1..2, 0xe+e };
// 'ab' is a multi-character constant, and a double quote needs no escape inside a character
// literal.
char c[] = { 'a', '\'', '\\', '\n', '\x41', '\101', L'x', u'x', U'x',
             'ab', '"' };
// Comment markers inside string literals stay string content.
const char *s[] = { "plain", "with \"quotes\"", "tab\there", L"wide",
                    u"sixteen", U"thirty-two", u8"utf", "a" "b" "c",
                    "", "//not a comment", "/* nor this */" };
int $dollar, a$b, _$1;
