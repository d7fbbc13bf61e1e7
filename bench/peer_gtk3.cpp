// relaytap's two windows written with GTK 3, as a program written straight on that toolkit would
// make them: a peer for start-up and memory only (no message box). Form1's frame at 236,156 and
// a 696 x 480 window, "showform2" at 81,54 where the bench looks for the first paint, a tool bar
// of two flat tool buttons, the same icon; Form2 made and never shown.
#include "image/IconFile.h"

#include <gtk/gtk.h>

#include <cstdint>

extern const std::uint8_t kIconFile[];
extern const std::size_t kIconFileSize;

namespace {

GtkWidget* MakeForm(int left, int top, const char* caption, GtkWidget** fixed) {
    GtkWidget* form = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(form), caption);
    // Gravity north-west: the window manager puts the frame's corner here.
    gtk_window_move(GTK_WINDOW(form), left, top);
    gtk_window_set_default_size(GTK_WINDOW(form), 696, 480);
    *fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(form), *fixed);
    return form;
}

GtkWidget* MakeButton(GtkWidget* fixed, int x, int y, const char* caption) {
    GtkWidget* b = gtk_button_new_with_label(caption);
    // A request below the theme's minimum is raised to it: the button grows right and down
    // from here, over the area the bench looks at.
    gtk_widget_set_size_request(b, 75, 25);
    gtk_fixed_put(GTK_FIXED(fixed), b, x, y);
    return b;
}

void ShowForm2(GtkButton*, gpointer form2) {
    gtk_widget_show_all(GTK_WIDGET(form2));
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);

    image::IconImage pixels = image::DecodeIcon({kIconFile, kIconFileSize});
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(pixels.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, pixels.width,
                                 pixels.height, pixels.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon);

    GtkWidget* fixed2 = nullptr;
    GtkWidget* form2 = MakeForm(294, 254, "Form2", &fixed2);
    MakeButton(fixed2, 113, 76, "relaytap");

    GtkWidget* fixed1 = nullptr;
    GtkWidget* form1 = MakeForm(236, 156, "Form1", &fixed1);
    GtkWidget* bar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(bar), GTK_TOOLBAR_ICONS);
    gtk_toolbar_set_icon_size(GTK_TOOLBAR(bar), GTK_ICON_SIZE_SMALL_TOOLBAR);
    for (int i = 0; i < 2; ++i) {
        GtkToolItem* button = gtk_tool_button_new(nullptr, nullptr);
        gtk_widget_set_size_request(GTK_WIDGET(button), 23, 22);
        gtk_toolbar_insert(GTK_TOOLBAR(bar), button, -1);
    }
    gtk_widget_set_size_request(bar, 696, 29);
    gtk_fixed_put(GTK_FIXED(fixed1), bar, 0, 0);
    g_signal_connect(MakeButton(fixed1, 81, 54, "showform2"), "clicked", G_CALLBACK(ShowForm2),
                     form2);
    g_signal_connect(form1, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    gtk_widget_show_all(form1);
    gtk_main();
    gtk_widget_destroy(form2);
    g_object_unref(icon);
}
