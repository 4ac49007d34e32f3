// The scroller: the scroll text, its letters in a ring of 31 rows, and their sway, wave and breathing.
#include "effects/scroller.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

Scroller scroller;

namespace {

// The text in its three pieces, every space a blank letter; a digit 1 to 9 sets the speed.
// clang-format off
constexpr char TEXT_OPENING[] =
    "2                       4merhabalar millet    scroller yazmadan bir dilin incelikleri ogrenilmezmis diyerek basladik ise  6 lakin sapo vanek bu konuda kaybetti yenildi beni kizdirdi bir nevi       umarim bu metin de seni kizdirmistir ey okuyucu";
constexpr char TEXT_MIDDLE[] =
    "           3buyukten kucuge greeeeetzz velupa sopil dalumor tavel holme ostrinaku lemuka rasmovintel numaso falan filan          7soz selivorna    muzik tumkari     grafik zim    kod bu da mi zim    evet hersey zim    6gudbay beybi  ulen bu yasa gelmis adamin yaptigi islere bak   9 ver ayari gitsin beeeeeeeeeeoooooouuuuuuuueeuuuuu  987654        ";
constexpr char TEXT_CLOSING[] =
    " 7bu program sapo vanek kullanilarak 6543dort saatte 4 5 6kodlanmistir bu benim ilk sapovanek programimdir 9sonuc olarak bana gore sapo vanek bazi yonlerden kolay gibi gorunse de aslinda bayagi yeteneksiz bir program      gorusuruz zim  subat ikibinon               9o o o                  4 ";
// clang-format on

static_assert(sizeof TEXT_OPENING - 1 + sizeof TEXT_MIDDLE - 1 + sizeof TEXT_CLOSING - 1 ==
              SCROLL_TEXT_LENGTH);

constexpr int LETTER_COLUMN_SPRITE = 0;        // sprite number, -1 when the row is inactive
constexpr int LETTER_COLUMN_X = 1;             // left edge before the sway
constexpr int LETTER_COLUMN_Y = 2;             // the top edge is drawn half the height below it
constexpr int LETTER_COLUMN_WIDTH = 3;         // the sprite's width when emitted
constexpr int LETTER_COLUMN_HEIGHT = 4;        // the sprite's height when emitted
constexpr int LETTER_COLUMN_TRANSPARENCY = 6;  // always opaque

constexpr float LETTER_START_X = SCREEN_WIDTH;       // letters enter at the right edge
constexpr float LETTER_START_Y = SCREEN_HEIGHT / 2;  // and start on the screen's middle line
constexpr float LETTER_OPAQUE = 255.0f;

}  // namespace

void scroller_reset_slots() {
    for (auto& row : scroller.letter_slots.rows) row[LETTER_COLUMN_SPRITE] = -1.0f;
}

void scroller_build_text() {
    char* out = scroller.scroll_text;
    for (const char* piece : {TEXT_OPENING, TEXT_MIDDLE, TEXT_CLOSING}) {
        std::size_t n = std::strlen(piece);
        std::memcpy(out, piece, n);
        out += n;
    }
    *out = '\0';
}

void scroller_start() {
    scroller.text_cursor = 1;
    scroller.next_letter_slot = 1;
    scroller.letter_gap = 1;
    scroller.scroll_travel = 2;
    scroller.scroll_speed = 4;
}

void scroller_emit() {
    if (!(scroller.scroll_travel > scroller.letter_gap)) return;
    if (scroller.text_cursor > SCROLL_TEXT_LENGTH) scroller.text_cursor = 1;  // wraps after the final space
    int c = static_cast<unsigned char>(scroller.scroll_text[scroller.text_cursor - 1]);

    if (c >= '1' && c <= '9') {  // a control digit: the speed is its value plus 2, nothing is shown
        scroller.scroll_speed = c - 46;
        ++scroller.text_cursor;
        return;
    }

    // The new letter overwrites its row, even if the letter there is still on the screen.
    float* row = scroller.letter_slots.rows[scroller.next_letter_slot];
    const float sprite = static_cast<float>(c == ' ' ? SPRITE_SPACE : c - 'a');  // letters a to z
    row[LETTER_COLUMN_SPRITE] = sprite;
    row[LETTER_COLUMN_X] = LETTER_START_X;
    row[LETTER_COLUMN_Y] = LETTER_START_Y;
    int n = round_even(sprite);
    row[LETTER_COLUMN_WIDTH] = static_cast<float>(sprite_width(n));
    row[LETTER_COLUMN_HEIGHT] = static_cast<float>(sprite_height(n));
    row[LETTER_COLUMN_TRANSPARENCY] = LETTER_OPAQUE;
    scroller.letter_gap = round_even(row[LETTER_COLUMN_WIDTH]);
    scroller.scroll_travel = 0;
    ++scroller.text_cursor;
    if (++scroller.next_letter_slot == SLOT_ROWS) scroller.next_letter_slot = 0;
}

void scroller_advance() { scroller.scroll_travel += scroller.scroll_speed; }

void scroller_draw_slot(int i) {
    float* row = scroller.letter_slots.rows[i];
    if (row[LETTER_COLUMN_SPRITE] < 0.0f) return;  // inactive
    int n = round_even(row[LETTER_COLUMN_SPRITE]);
    float x = row[LETTER_COLUMN_X];
    float y = row[LETTER_COLUMN_Y];
    float w = row[LETTER_COLUMN_WIDTH];
    float h = row[LETTER_COLUMN_HEIGHT];

    // Drawn from the position before the move: the height breathes between a third and all of
    // the letter's height, and the letter sways a third of its width either way.
    size_quad(n, round_even(w), round_even((std::sin(x / 50.0f) + 2.0f) * (h / 3.0f)));
    draw_quad(n, round_even(x + std::sin(x / 80.0f) * w / 3.0f), round_even(y + h / 2.0f),
              round_even(row[LETTER_COLUMN_TRANSPARENCY]));

    x = x - static_cast<float>(scroller.scroll_speed);
    row[LETTER_COLUMN_X] = x;
    y = y + std::sin(x / 80.0f) * 2.0f;  // the wave follows the x just stored
    row[LETTER_COLUMN_Y] = y;
    if (x < -w) row[LETTER_COLUMN_SPRITE] = -1.0f;  // wholly past the left edge
}
