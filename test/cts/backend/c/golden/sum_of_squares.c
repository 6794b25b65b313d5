#include <stdint.h>
#include <stdbool.h>
#include <stdatomic.h>
#include <math.h>
#include <string.h>
struct data128_t { uint64_t v[2]; };
static uint64_t f_square(uint8_t*, uint64_t);
uint64_t f_sum(uint8_t*, uint64_t);
uint64_t f_sum(uint8_t* a_trampoline, uint64_t a96) {
   bool v_more;
   uint64_t v_i, v_total, v_squared, v_added, v_following, v_low, v_negated;
   b_entry:;
   /* br %loop */
 v_i = 1ull; v_total = 0ull;   goto b_loop;
   b_loop:;
   /* %i = phi i64 [i64 1, %entry %following, %next] */
   /* %total = phi i64 [i64 0, %entry %added, %next] */
   /* %more = cmpule i64 %i, %96 */
   v_more = (v_i) <= (a96);
   /* condbr %more %body %done */
   if (v_more) {goto b_body;} else {goto b_done;}
   b_body:;
   /* %squared = call i64 square (%trampoline, %i) */
   v_squared = f_square(a_trampoline, v_i);
   /* %added = checkedsadd i64 %total, %squared %next %overflow */
   if (__builtin_saddll_overflow(((int64_t)v_total), ((int64_t)v_squared), &v_added)) goto b_overflow;
   goto b_next;
   b_next:;
   /* %following = add i64 %i, 1 */
   v_following = (v_i) + (1ull);
   /* br %loop */
 v_i = v_following; v_total = v_added;   goto b_loop;
   b_overflow:;
   /* return -1 */
   return 18446744073709551615ull;
   b_done:;
   /* %low = and i64 %total, 1 */
   v_low = (v_total) & (1ull);
   /* switch %low, %even [i64 1, %odd] */
   switch (v_low) {
      case 1ull: goto b_odd;
      default: goto b_even;
}
   b_odd:;
   /* return %total */
   return v_total;
   b_even:;
   /* %negated = neg i64 %total */
   v_negated = -v_total;
   /* return %negated */
   return v_negated;
}
static uint64_t f_square(uint8_t* a_trampoline, uint64_t a25) {
   uint64_t v_product;
   b_entry:;
   /* %product = mul i64 %25, %25 */
   v_product = (a25) * (a25);
   /* return %product */
   return v_product;
}
