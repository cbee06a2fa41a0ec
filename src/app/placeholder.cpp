// Keeps the widget library non-empty until the window lands.
