// Views that are not built yet: they show in the navigation, marked "soon", without a page.

export const SOON_VIEWS = [
];
